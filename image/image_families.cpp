/*
 * Builds the format table once, as a function-local static, on the first call. Family indexes the
 * table by the FamilyId value, so the rows must stay in enum order; ChooseFamily also relies on
 * that order to break ties. Families recognised by extension get signature tests defined here,
 * while the others bring their own content test or have none.
 */
#include <algorithm>
#include <initializer_list>

#include "image/decoders.h"

namespace karovel::image {

namespace {

// A head shorter than the signature never matches, so std::equal never reads past headSize.
bool StartsWith(const uint8_t* head, size_t headSize, std::initializer_list<uint8_t> bytes) {
  if (headSize < bytes.size()) return false;
  return std::equal(bytes.begin(), bytes.end(), head);
}

bool HasBmpSignature(const uint8_t* head, size_t headSize, uint64_t) {
  return StartsWith(head, headSize, {'B', 'M'});
}
bool HasJpegSignature(const uint8_t* head, size_t headSize, uint64_t) {
  return StartsWith(head, headSize, {0xFF, 0xD8, 0xFF});
}
bool HasGifSignature(const uint8_t* head, size_t headSize, uint64_t) {
  // Both GIF87a and GIF89a begin with these four bytes.
  return StartsWith(head, headSize, {'G', 'I', 'F', '8'});
}

}  // namespace

const std::vector<ImageFamily>& ImageFamilies() {
  // The icon and metafile rows have no decoder. ChooseFamily can still pick them by extension, and
  // DecodeImage then reports NotAPicture instead of NoFamily.
  static const std::vector<ImageFamily> families = {
      {FamilyId::Bmp, "bmp", "Windows bitmaps", {"bmp", "dib", "rle"}, nullptr, DecodeBmp, HasBmpSignature},
      {FamilyId::Icon, "icon", "Windows icons", {"ico"}, nullptr, nullptr},
      {FamilyId::Metafile, "metafile", "Windows metafiles", {"emf", "wmf"}, nullptr, nullptr},
      {FamilyId::Jpeg,
       "jpeg",
       "JPG images",
       {"jfif", "jpe", "jpeg", "jpg"},
       nullptr,
       DecodeJpeg,
       HasJpegSignature},
      {FamilyId::Tga, "tga", "Truevision images", {"icb", "tga", "vda", "vst", "win"}, IsTga, DecodeTga},
      {FamilyId::Tiff, "tiff", "Tagged image file format images", {"fax", "tif", "tiff"}, IsTiff, DecodeTiff},
      {FamilyId::Eps, "eps", "Encapsulated Postscript images", {"eps"}, IsEps, DecodeEps},
      {FamilyId::Pcx, "pcx", "ZSoft Paintbrush images", {"pcc", "pcx", "scr"}, IsPcx, DecodePcx},
      {FamilyId::Rla, "rla", "Alias/Wavefront images", {"rla", "rpf"}, IsRla, DecodeRla},
      {FamilyId::Sgi, "sgi", "SGI images", {"bw", "rgb", "rgba", "sgi"}, IsSgi, DecodeSgi},
      {FamilyId::Psd, "psd", "Photoshop images", {"pdd", "psd"}, IsPsd, DecodePsd},
      {FamilyId::Pnm, "pnm", "Portable map images", {"pbm", "pgm", "ppm"}, IsPnm, DecodePnm},
      {FamilyId::Cel, "cel", "Autodesk images", {"cel", "pic"}, IsCel, DecodeCel},
      {FamilyId::Pcd,
       "pcd",
       "Kodak Photo-CD images",
       {"pcd"},
       [](const uint8_t* head, size_t headSize, uint64_t) { return IsPcd(head, headSize); },
       DecodePcd},
      {FamilyId::Cut, "cut", "Dr. Halo images", {"cut"}, nullptr, DecodeCut},
      {FamilyId::Psp, "psp", "Paintshop Pro images", {"psp"}, IsPsp, DecodePsp},
      {FamilyId::Png, "png", "Portable network graphic images", {"png"}, IsPng, DecodePng},
      {FamilyId::Gif, "gif", "GIF", {"gif"}, nullptr, DecodeGif, HasGifSignature},
  };
  return families;
}

// There is no bounds check: this is valid for each FamilyId only because the table holds one row
// per enumerator, in the same order.
const ImageFamily& Family(FamilyId id) { return ImageFamilies()[size_t(id)]; }

}  // namespace karovel::image
