/*
 * Declares, through two macros undefined again at its end, the content test and the decoder of
 * each family that has them. The expanded signatures match the ContentTest and Decoder pointer
 * types, so the format table can store these functions directly.
 */
#pragma once
// Content tests and decoders of every family, one file each.
#include "image/image_family.h"

namespace karovel::image {

#define KAROVEL_DECODER(Name) \
  void Decode##Name(const DecodeInput& input, WorkingBitmap& out, const RowProgress& progress)
#define KAROVEL_CONTENT_TEST(Name) bool Is##Name(const uint8_t* head, size_t headSize, uint64_t fileSize)

KAROVEL_DECODER(Bmp);
KAROVEL_DECODER(Jpeg);
KAROVEL_CONTENT_TEST(Tga);
KAROVEL_DECODER(Tga);
KAROVEL_CONTENT_TEST(Tiff);
KAROVEL_DECODER(Tiff);
KAROVEL_CONTENT_TEST(Eps);
KAROVEL_DECODER(Eps);
KAROVEL_CONTENT_TEST(Pcx);
KAROVEL_DECODER(Pcx);
KAROVEL_CONTENT_TEST(Rla);
KAROVEL_DECODER(Rla);
KAROVEL_CONTENT_TEST(Sgi);
KAROVEL_DECODER(Sgi);
KAROVEL_CONTENT_TEST(Psd);
KAROVEL_DECODER(Psd);
KAROVEL_CONTENT_TEST(Pnm);
KAROVEL_DECODER(Pnm);
KAROVEL_CONTENT_TEST(Cel);
KAROVEL_DECODER(Cel);
bool IsPcd(const uint8_t* data, size_t size);  // the head suffices: the table adapts it
KAROVEL_DECODER(Pcd);
// Dr. Halo has neither a content test nor a signature, so it is found only by its extension.
KAROVEL_DECODER(Cut);
KAROVEL_CONTENT_TEST(Psp);
KAROVEL_DECODER(Psp);
KAROVEL_CONTENT_TEST(Png);
KAROVEL_DECODER(Png);
KAROVEL_DECODER(Gif);

#undef KAROVEL_DECODER
#undef KAROVEL_CONTENT_TEST

}  // namespace karovel::image
