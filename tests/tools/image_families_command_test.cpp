// karovel-rmp image names the family and the size of a file of every family of the format table.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "image/image_family.h"
#include "tests/support/family_writers.h"
#include "tests/support/legacy_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/command_outcome.h"

namespace karovel::testing {
namespace {

using image::FamilyId;

// One sample file per family: the bytes to write, the name to write them under and the size the
// tool must report for them.
struct FamilyFile {
  FamilyId id;
  const char* family;  // the text the tool prints for it
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  int width;
  int height;
};

// gtest prints a parameter through this, so a failure shows the file name and not the bytes.
void PrintTo(const FamilyFile& file, std::ostream* os) { *os << file.name; }

// A strip TIFF whose samples depend on position and channel, reduced modulo 256; the EPS entry
// wraps these same bytes, so both expect the same size.
std::vector<uint8_t> Tiff() {
  return WriteTiff({"strips"}, [](int x, int y, int s) { return uint32_t(x * 5 + y * 3 + s * 70) % 256; });
}

std::vector<uint8_t> Psd() {
  PsdPicture p;
  p.width = 45, p.height = 6;
  // Three 45x6 planes, each filled with one value: 0, 90 and 180.
  for (int c = 0; c < 3; ++c) p.planes.push_back(std::vector<uint32_t>(45 * 6, uint32_t(c * 90)));
  return EncodePsd(p, 1);
}

std::vector<uint8_t> Gif() {
  GifFrame frame;
  // A 20x10 frame placed at (2,1) on a 25x14 screen; the table expects the screen size, 25x14, not
  // the frame size.
  frame.left = 2, frame.top = 1, frame.width = 20, frame.height = 10;
  // 200 indices, one per pixel of the 20x10 frame, all naming palette entry 1, which is
  // 255,255,255.
  frame.indices.assign(200, 1);
  return EncodeGif(25, 14, {0, 0, 0, 255, 255, 255}, 0, {frame});
}

// One file of every family that can become a map image, in the order of the table.
std::vector<FamilyFile> Files() {
  RgbImage ignored;
  return {
      {FamilyId::Bmp, "Windows bitmaps", "a.bmp", [] { return EncodeBmp24(PatternImage(31, 17)); }, 31, 17},
      {FamilyId::Jpeg, "JPG images", "b.jpeg", [] { return EncodeJpeg(PatternImage(40, 24)); }, 40, 24},
      {FamilyId::Tga, "Truevision images", "c.tga",
       [] {
         RgbImage e;
         return EncodeTga({"rle", 10, 24}, &e);
       },
       29, 13},
      {FamilyId::Tiff, "Tagged image file format images", "d.tif", Tiff, 37, 21},
      {FamilyId::Eps, "Encapsulated Postscript images", "e.eps", [] { return BinaryEps(Tiff()); }, 37, 21},
      {FamilyId::Pcx, "ZSoft Paintbrush images", "f.pcx",
       [] {
         return EncodePcx({"vga", 8, 1});
       },
       27, 11},
      {FamilyId::Rla, "Alias/Wavefront images", "g.rla",
       [] {
         RgbImage e;
         return EncodeRla({"rgb"}, &e);
       },
       31, 12},
      {FamilyId::Sgi, "SGI images", "h.sgi",
       [] {
         RgbImage e;
         return EncodeSgi({"rle", 3, 1, true}, &e);
       },
       23, 9},
      {FamilyId::Psd, "Photoshop images", "i.psd", Psd, 45, 6},
      {FamilyId::Pnm, "Portable map images", "j.ppm", [] { return EncodePnm(PatternImage(33, 17), 6, 255); },
       33, 17},
      {FamilyId::Cel, "Autodesk images", "k.cel",
       [] {
         RgbImage e;
         return EncodeCel(40, 9, false, &e);
       },
       40, 9},
      {FamilyId::Pcd, "Kodak Photo-CD images", "l.pcd", [] { return EncodePcd(PcdPicture(), 1); }, 512, 768},
      {FamilyId::Cut, "Dr. Halo images", "m.cut",
       [] { return EncodeCut(50, 4, std::vector<uint8_t>(200, 3)); }, 50, 4},
      {FamilyId::Psp, "Paintshop Pro images", "n.psp",
       [] {
         RgbImage e;
         PspSpec s;
         s.compression = 2;
         return EncodePsp(s, &e);
       },
       37, 11},
      {FamilyId::Png, "Portable network graphic images", "o.png",
       [] { return EncodePng(PatternImage(21, 13)); }, 21, 13},
      {FamilyId::Gif, "GIF", "p.gif", Gif, 25, 14},
  };
}

using tools::Outcome;

// Runs the image command in-process and returns its status and captured stdout and stderr.
Outcome Image(const tools::Args& args) { return tools::RunCaptured(tools::RunImage, args); }

class ImageCommandTable : public ::testing::TestWithParam<FamilyFile> {};

TEST_P(ImageCommandTable, ReportsFamilyAndSize) {
  const FamilyFile& file = GetParam();
  TempDir dir;
  const std::string path = dir.File(file.name);
  WriteFile(path, file.bytes());
  Outcome run = Image({path});
  EXPECT_EQ(run.status, 0) << run.err;
  // The expected output is one tab-separated line of path, family text and WIDTHxHEIGHT, e.g.
  // ".../a.bmp", "Windows bitmaps" and "31x17".
  EXPECT_EQ(run.out, path + "\t" + file.family + "\t" + std::to_string(file.width) + "x" +
                         std::to_string(file.height) + "\n");
}

// Each case is named by the text after the first dot, so "j.ppm" becomes "ppm"; the extensions in
// the table must differ because gtest refuses two cases with one name.
INSTANTIATE_TEST_SUITE_P(Table, ImageCommandTable, ::testing::ValuesIn(Files()), [](const auto& info) {
  std::string name = info.param.name;
  return name.substr(name.find('.') + 1);
});

TEST(ImageCommandFamilies, EveryUsableFamilyOfTheTableHasAFile) {
  std::set<FamilyId> covered;
  // A set holds each id once, so the check below sees whether a family is present, not how often.
  for (const FamilyFile& file : Files()) covered.insert(file.id);
  for (const image::ImageFamily& family : image::ImageFamilies())
    EXPECT_EQ(covered.count(family.id), family.decode ? 1u : 0u) << family.key;
}

TEST(ImageCommandFamilies, IconsAndMetafilesAreRefused) {
  TempDir dir;
  for (const char* name : {"q.ico", "r.wmf", "s.emf"}) {
    const std::string path = dir.File(name);
    // The explicit length of 14 keeps the NUL bytes, which would end a plain C string at its first
    // byte.
    const std::string icon("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14);
    // The same header plus 80 filler bytes is written under all three names.
    WriteTextFile(path, icon + std::string(80, '\x11'));
    // Found by extension (no signature claims them), and these families cannot be shown.
    Outcome run = Image({path});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.out, "") << name;
    // The error gives "Cannot load image", a CRLF, then the name of the file.
    EXPECT_NE(run.err.find(std::string("Cannot load image\r\n") + name), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace karovel::testing
