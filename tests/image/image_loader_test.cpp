// The loader: content before extension, the one failure message, the host's slot and hooks, progress,
// and the open-dialog filter.
#include "image/image_loader.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/image/decode_check.h"

namespace karovel::testing {
namespace {

using Message = RecordingMessageSink::Message;
using Failure = image::DecodeFailure;
using Id = image::FamilyId;

// Wires a recording message sink and counters into an ImageHost; the hooks capture this, so a Host
// must stay where it was built, since a copy would carry hooks that still count into the original.
struct Host {
  RecordingMessageSink messages;
  image::ImageHost host;
  int repaints = 0;
  int loads = 0;
  std::vector<std::pair<LoadStage, int>> progress;

  Host() {
    host.messages = &messages;
    host.repaint = [this] { ++repaints; };
    host.loaded = [this](const image::WorkingBitmap&) { ++loads; };
    host.progress = [this](LoadStage stage, int percent) { progress.push_back({stage, percent}); };
  }
  // Returns what LoadWorkingImage returns; the loaded bitmap is left in host.workingBitmap.
  bool Load(const std::string& path) { return image::LoadWorkingImage(host, path); }
};

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(ImageLoader, ContentComesBeforeTheExtension) {
  TempDir dir;
  RgbImage picture = PatternImage(40, 30);
  WriteFile(dir.File("map.jpg"), EncodePng(picture));
  Host h;
  // PNG bytes under a .jpg name must load exactly, as PNG is lossless, with no message, one loaded
  // call and one repaint.
  ASSERT_TRUE(h.Load(dir.File("map.jpg")));
  EXPECT_TRUE(SamePixels(*h.host.workingBitmap, picture));
  EXPECT_EQ(ChosenId(EncodePng(picture), "map.jpg"), image::FamilyId::Png);
  EXPECT_TRUE(h.messages.messages.empty());
  EXPECT_EQ(h.loads, 1);
  EXPECT_EQ(h.repaints, 1);
}

// The families found by extension are also known by their signature once no content test claims the
// file: a download named .png that is a JPEG loads.
TEST(ImageLoader, AWrongExtensionGivesWayToTheSignature) {
  const RgbImage picture = PatternImage(24, 16);
  GifFrame frame;
  // An 8 x 4 frame of index 1 only, the white entry of the two-colour palette below.
  frame.width = 8, frame.height = 4, frame.indices.assign(32, 1);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    Id family;
  } cases[] = {
      {"photo.png", EncodeJpeg(picture), Id::Jpeg},
      {"scan.jpg", EncodeBmp24(picture), Id::Bmp},
      {"anim.bmp", EncodeGif(8, 4, {0, 0, 0, 255, 255, 255}, 0, {frame}), Id::Gif},
      {"map.download", EncodeJpeg(picture), Id::Jpeg},
  };
  // Each case gets its own folder and Host, so the messages of one case do not leak into the next.
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir.File(c.name), c.bytes);
    Host h;
    EXPECT_TRUE(h.Load(dir.File(c.name))) << c.name;
    EXPECT_TRUE(h.messages.messages.empty()) << c.name;
    // ChosenId names the family that takes the bytes, the one the signature shows rather than the
    // extension.
    EXPECT_EQ(ChosenId(c.bytes, c.name), c.family) << c.name;
  }
}

TEST(ImageLoader, ExtensionsIgnoreCase) {
  TempDir dir;
  std::vector<uint8_t> jpeg = EncodeJpeg(PatternImage(50, 20));
  WriteFile(dir.File("photo.jpg"), jpeg);
  WriteFile(dir.File("photo.JPG"), jpeg);
  Host lower, upper;
  ASSERT_TRUE(lower.Load(dir.File("photo.jpg")));
  ASSERT_TRUE(upper.Load(dir.File("photo.JPG")));
  const image::WorkingBitmap &a = *lower.host.workingBitmap, &b = *upper.host.workingBitmap;
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  // Row bytes times height covers the whole buffer, padding included, so the padding must match
  // too.
  EXPECT_EQ(0, std::memcmp(a.pixels.get(), b.pixels.get(), a.RowBytes() * size_t(a.height)));
}

struct FailingFile {
  const char* name;  // also the test's name, with the dot replaced
  std::vector<uint8_t> bytes;
  // The failure kind the host must keep in lastLoad.
  image::DecodeFailure failure;
  std::optional<image::FamilyId> family;  // the family chosen, if any
};

class LoadFailure : public ::testing::TestWithParam<FailingFile> {};

// Every failure: false, the one message with the bare file name, an empty bitmap in the slot, the view
// left alone.
TEST_P(LoadFailure, GivesTheOneMessage) {
  TempDir dir;
  const std::string path = dir.File(GetParam().name);
  WriteFile(path, GetParam().bytes);
  Host h;
  // A picture loaded first fills the slot, so the test can see the failed load empty it.
  WriteBmpFile(dir.File("before.bmp"), 8, 8);
  ASSERT_TRUE(h.Load(dir.File("before.bmp")));
  EXPECT_FALSE(h.Load(path));
  ASSERT_NE(h.host.workingBitmap, nullptr);
  EXPECT_TRUE(h.host.workingBitmap->Empty());
  EXPECT_EQ(h.host.workingBitmap->width, 0);
  EXPECT_EQ(h.host.workingBitmap->height, 0);
  EXPECT_EQ(h.messages.messages,
            (std::vector<Message>{{"Cannot load image\r\n" + std::string(GetParam().name), "Error"}}));
  // Only the first load reaches the loaded hook; both loads repaint, the failed one included.
  EXPECT_EQ(h.loads, 1);
  EXPECT_EQ(h.repaints, 2);
  // The host keeps why, and which family tried.
  const image::DecodeResult& last = h.host.lastLoad;
  EXPECT_EQ(last.failure, GetParam().failure) << last.reason;
  EXPECT_FALSE(last.reason.empty());
  // lastLoad.family is the family that tried, while host.family is left null after a failure.
  EXPECT_EQ(last.family ? std::optional(last.family->id) : std::nullopt, GetParam().family);
  EXPECT_EQ(h.host.family, nullptr);
}

// Takes the bytes by value and keeps the first size of them, padding with zeros if size is larger.
std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// A 24-bit bitmap header claiming 100000 x 100000 pixels, followed by a few bytes.
std::vector<uint8_t> HugeBitmap() {
  // 54 bytes are the file header and info header, with the width at offset 18 and the height at
  // 22, each a four-byte field.
  std::vector<uint8_t> f = Truncated(EncodeBmp24(PatternImage(2, 2)), 54);
  for (int at : {18, 22}) f[at] = 0xA0, f[at + 1] = 0x86, f[at + 2] = 0x01, f[at + 3] = 0;
  // Sixteen bytes of pixels behind a header whose size needs many gigabytes.
  f.insert(f.end(), 16, 0x55);
  return f;
}

// Icons and metafiles are recognised but refused as not a picture, files no family takes fail with
// no family, and empty, cut and oversized files fail as damaged under the family their name or
// signature picks.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadFailure,
    ::testing::Values(
        FailingFile{"icon.ico",
                    Bytes(std::string("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14) + std::string(80, '\x11')),
                    Failure::NotAPicture, Id::Icon},
        FailingFile{"drawing.wmf", Bytes(std::string("\xD7\xCD\xC6\x9A\0\0", 6) + std::string(80, '\x01')),
                    Failure::NotAPicture, Id::Metafile},
        FailingFile{"drawing.emf",
                    Bytes(std::string("\x01\0\0\0\x6C\0\0\0", 8) + std::string(32, '\0') + " EMF" +
                          std::string(60, '\x02')),
                    Failure::NotAPicture, Id::Metafile},
        FailingFile{"noextension", Bytes("just some words, no picture at all\n"), Failure::NoFamily, {}},
        FailingFile{"unknown.xyz", Bytes("XY" + std::string(60, '\x03')), Failure::NoFamily, {}},
        FailingFile{"empty.png", {}, Failure::Damaged, Id::Png},
        FailingFile{"empty.bmp", {}, Failure::Damaged, Id::Bmp},
        FailingFile{"short.jpg", Truncated(EncodeJpeg(PatternImage(64, 64)), 300), Failure::Damaged,
                    Id::Jpeg},
        FailingFile{"short.png", Truncated(EncodePng(PatternImage(64, 64)), 100), Failure::Damaged, Id::Png},
        FailingFile{"short.bmp", Truncated(EncodeBmp24(PatternImage(64, 64)), 1000), Failure::Damaged,
                    Id::Bmp},
        FailingFile{"huge.bmp", HugeBitmap(), Failure::Damaged, Id::Bmp},
        FailingFile{"garbage.gif", Bytes(std::string("GIF89a") + std::string(20, '\xFF')), Failure::Damaged,
                    Id::Gif}),
    [](const auto& info) {
      // gtest allows only letters, digits and underscores in test names, so each dot becomes an
      // underscore: icon.ico runs as icon_ico.
      std::string name = info.param.name;
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

TEST(ImageLoader, MissingFilesAndFolders) {
  TempDir dir;
  // A folder named like a bitmap must fail the same way as a file that does not exist.
  ASSERT_EQ(::mkdir(dir.File("maps.bmp").c_str(), 0755), 0);
  for (const char* name : {"maps.bmp", "gone.png"}) {
    Host h;
    EXPECT_FALSE(h.Load(dir.File(name)));
    EXPECT_EQ(h.messages.messages,
              (std::vector<Message>{{"Cannot load image\r\n" + std::string(name), "Error"}}));
    EXPECT_TRUE(h.host.workingBitmap->Empty());
    // Both count as unreadable, not as damaged.
    EXPECT_EQ(h.host.lastLoad.failure, Failure::Unreadable);
  }
}

TEST(ImageLoader, UnreadableFile) {
  // Permission bits do not stop root, so the locked file would load.
  if (geteuid() == 0) GTEST_SKIP() << "root reads everything";
  TempDir dir;
  WriteBmpFile(dir.File("locked.bmp"), 4, 4);
  ASSERT_EQ(::chmod(dir.File("locked.bmp").c_str(), 0), 0);
  Host h;
  EXPECT_FALSE(h.Load(dir.File("locked.bmp")));
  // Exactly one message, whatever made the read fail.
  EXPECT_EQ(h.messages.messages.size(), 1u);
}

TEST(ImageLoader, MessageNamesTheFileWithoutItsFolder) {
  Host h;
  // A backslash path is cut to its last part just as a slash path is; neither exists, and one Host
  // collects both messages in order.
  EXPECT_FALSE(h.Load("C:\\maps\\alps\\castle.png"));
  EXPECT_FALSE(h.Load("/no/such/folder/river.bmp"));
  EXPECT_EQ(h.messages.messages, (std::vector<Message>{{"Cannot load image\r\ncastle.png", "Error"},
                                                       {"Cannot load image\r\nriver.bmp", "Error"}}));
}

// An ImageHost with no hooks set must still load, fail and keep a bitmap in its slot.
TEST(ImageLoader, WorksWithoutHooks) {
  TempDir dir;
  WriteBmpFile(dir.File("a.bmp"), 5, 3);
  image::ImageHost host;
  EXPECT_TRUE(image::LoadWorkingImage(host, dir.File("a.bmp")));
  EXPECT_EQ(host.workingBitmap->width, 5);
  EXPECT_FALSE(image::LoadWorkingImage(host, dir.File("b.bmp")));
  // The failed second load leaves an empty bitmap in the slot, not a null pointer.
  EXPECT_TRUE(host.workingBitmap->Empty());
}

// Start, then running percentages rising to 100, then end; nothing at all for a file that no decoder
// takes; a decode that fails half-way still ends.
TEST(ImageLoader, ProgressStartRunningEnd) {
  TempDir dir;
  WriteBmpFile(dir.File("tall.bmp"), 3, 500);
  Host h;
  ASSERT_TRUE(h.Load(dir.File("tall.bmp")));
  // At least a Starting step, one Running step and an Ending step.
  ASSERT_GE(h.progress.size(), 3u);
  EXPECT_EQ(h.progress.front().first, LoadStage::Starting);
  EXPECT_EQ(h.progress.back().first, LoadStage::Ending);
  int last = -1;
  // Every step between the first and the last must be Running and strictly rising, ending on 100.
  for (size_t i = 1; i + 1 < h.progress.size(); ++i) {
    EXPECT_EQ(h.progress[i].first, LoadStage::Running);
    EXPECT_GT(h.progress[i].second, last);
    last = h.progress[i].second;
  }
  EXPECT_EQ(last, 100);

  h.progress.clear();
  // Four bytes that no decoder takes: the load fails before any progress starts.
  WriteFile(dir.File("icon.ico"), {0, 0, 1, 0});
  EXPECT_FALSE(h.Load(dir.File("icon.ico")));
  EXPECT_TRUE(h.progress.empty());

  // A bitmap cut at 5000 bytes fails during its decode and must still report Starting and Ending.
  WriteFile(dir.File("cut.bmp"), Truncated(EncodeBmp24(PatternImage(64, 64)), 5000));
  EXPECT_FALSE(h.Load(dir.File("cut.bmp")));
  ASSERT_FALSE(h.progress.empty());
  EXPECT_EQ(h.progress.front().first, LoadStage::Starting);
  EXPECT_EQ(h.progress.back().first, LoadStage::Ending);
}

// A progress step that throws Cancelled stops the decode there, outside the C libraries' frames: the
// result says cancelled, the bitmap is empty, the progress ends, and the user is told nothing.
TEST(ImageLoader, ACancelledDecodeStopsAtTheStepAndSaysNothing) {
  const RgbImage picture = PatternImage(48, 400);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } files[] = {
      {"map.bmp", EncodeBmp24(picture)}, {"map.png", EncodePng(picture)}, {"map.jpg", EncodeJpeg(picture)}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    TempDir dir;
    WriteFile(dir.File(file.name), file.bytes);
    Host h;
    int32_t lastRows = 0;
    // lastRows turns the last call into a row count, or -1 when that call withdrew the bitmap.
    h.host.rowsDecoded = [&](const image::WorkingBitmap* bitmap, int32_t rows) {
      lastRows = bitmap ? rows : -1;
    };
    h.host.progress = [&](LoadStage stage, int percent) {
      h.progress.push_back({stage, percent});
      // The first Running step at or past 30 percent throws.
      if (stage == LoadStage::Running && percent >= 30) throw Cancelled();
    };
    EXPECT_FALSE(h.Load(dir.File(file.name)));
    EXPECT_EQ(h.host.lastLoad.failure, Failure::Cancelled);
    EXPECT_TRUE(image::LoadCancelled(h.host));
    EXPECT_TRUE(h.host.workingBitmap->Empty());
    EXPECT_TRUE(h.messages.messages.empty());
    // The loaded hook never runs for a cancelled load.
    EXPECT_EQ(h.loads, 0);
    ASSERT_GE(h.progress.size(), 2u);
    EXPECT_EQ(h.progress.back().first, LoadStage::Ending);
    EXPECT_LT(h.progress[h.progress.size() - 2].second, 100);  // stopped at the step, not at the end
    EXPECT_EQ(lastRows, -1);  // the rows were withdrawn before the bitmap went
  }
}

// A progressive JPEG reads all its scans before its first row, and reports steps while it does: a cancel
// at one of them stops the decode. Rows alone give at most 101 steps (one a percent).
TEST(ImageLoader, AProgressiveJpegIsCancelledWhileItsScansAreRead) {
  // 640 rows give a long decode to cancel; the hook counts Running steps only and ignores their
  // percentages.
  const RgbImage picture = PatternImage(64, 640);
  TempDir dir;
  WriteFile(dir.File("p.jpg"),
            EncodeJpegSamples(picture.pixels.data(), picture.width, picture.height, 3, JCS_RGB, 90,
                              [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); }));
  Host h;
  int steps = 0;
  h.host.progress = [&](LoadStage stage, int) {
    // The 200th Running step, beyond what rows alone could reach, throws.
    if (stage == LoadStage::Running && ++steps == 200) throw Cancelled();
  };
  EXPECT_FALSE(h.Load(dir.File("p.jpg")));
  EXPECT_EQ(h.host.lastLoad.failure, Failure::Cancelled);
}

// The rows hook: JPEG and PNG report their rows while they decode, every family the whole picture at
// the end; a new load and a failed decode withdraw the bitmap (nullptr) before it is released.
TEST(ImageLoader, RowsDecodedHook) {
  TempDir dir;
  const RgbImage picture = PatternImage(40, 300);
  WriteFile(dir.File("a.jpg"), EncodeJpeg(picture));
  WriteFile(dir.File("b.png"), EncodePng(picture));
  WriteBmpFile(dir.File("c.bmp"), 7, 5);
  const std::vector<uint8_t> jpeg = EncodeJpeg(picture);
  WriteFile(dir.File("cut.jpg"), Truncated(jpeg, jpeg.size() / 2));
  image::ImageHost host;
  std::vector<std::pair<const image::WorkingBitmap*, int32_t>> calls;
  host.rowsDecoded = [&](const image::WorkingBitmap* b, int32_t rows) { calls.push_back({b, rows}); };

  // JPEG and PNG: a first call with null, then calls for the new bitmap whose row counts never
  // fall, the last with all 300 rows.
  for (const char* name : {"a.jpg", "b.png"}) {
    calls.clear();
    ASSERT_TRUE(image::LoadWorkingImage(host, dir.File(name))) << name;
    ASSERT_GE(calls.size(), 4u) << name;
    EXPECT_EQ(calls.front().first, nullptr);
    int32_t last = 0;
    for (size_t i = 1; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].first, host.workingBitmap.get());
      EXPECT_GE(calls[i].second, last);
      last = calls[i].second;
    }
    EXPECT_EQ(last, 300) << name;
  }
  calls.clear();
  ASSERT_TRUE(image::LoadWorkingImage(host, dir.File("c.bmp")));
  // A BMP gives exactly two calls: the withdrawal, then the whole picture of 5 rows.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first, nullptr);
  EXPECT_EQ(calls[1], std::make_pair<const image::WorkingBitmap*>(host.workingBitmap.get(), 5));

  calls.clear();
  // A JPEG cut in half fails: its calls begin and end with null and none reaches 300 rows.
  EXPECT_FALSE(image::LoadWorkingImage(host, dir.File("cut.jpg")));
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front().first, nullptr);
  EXPECT_EQ(calls.back().first, nullptr);
  for (const auto& call : calls) EXPECT_LT(call.second, 300);
}

TEST(ImageLoader, FilterText) {
  const std::string all =
      "*.bmp; *.bw; *.cel; *.cut; *.dib; *.emf; *.eps; *.fax; *.icb; *.ico; *.jfif; *.jpe; *.jpeg; *.jpg; "
      "*.pbm; *.pcc; *.pcd; *.pcx; *.pdd; *.pgm; *.pic; *.png; *.ppm; *.psd; *.psp; *.rgb; *.rgba; *.rla; "
      "*.rle; *.rpf; *.scr; *.sgi; *.tga; *.tif; *.tiff; *.vda; *.vst; *.win; *.wmf";
  // Families are listed by description in alphabetical order, each with its patterns sorted; All
  // images comes first with every pattern.
  const char* const families[][2] = {
      {"Alias/Wavefront images", "*.rla; *.rpf"},
      {"Autodesk images", "*.cel; *.pic"},
      {"Dr. Halo images", "*.cut"},
      {"Encapsulated Postscript images", "*.eps"},
      {"JPG images", "*.jfif; *.jpe; *.jpeg; *.jpg"},
      {"Kodak Photo-CD images", "*.pcd"},
      {"Paintshop Pro images", "*.psp"},
      {"Photoshop images", "*.pdd; *.psd"},
      {"Portable map images", "*.pbm; *.pgm; *.ppm"},
      {"Portable network graphic images", "*.png"},
      {"SGI images", "*.bw; *.rgb; *.rgba; *.sgi"},
      {"Tagged image file format images", "*.fax; *.tif; *.tiff"},
      {"Truevision images", "*.icb; *.tga; *.vda; *.vst; *.win"},
      {"Windows bitmaps", "*.bmp; *.dib; *.rle"},
      {"Windows icons", "*.ico"},
      {"Windows metafiles", "*.emf; *.wmf"},
      {"ZSoft Paintbrush images", "*.pcc; *.pcx; *.scr"},
  };
  std::string expected = "All images|" + all;
  // Each family adds a label with its patterns in brackets, then the patterns themselves, every
  // part joined by a bar.
  for (const auto& f : families) expected += std::string("|") + f[0] + " (" + f[1] + ")|" + f[1];
  EXPECT_EQ(image::ImageFileFilter(), expected);
  size_t patterns = 0;
  // Counts the patterns by each "*." that opens one: 39 in all.
  for (size_t at = all.find("*."); at != std::string::npos; at = all.find("*.", at + 1)) ++patterns;
  EXPECT_EQ(patterns, 39u);
}

}  // namespace
}  // namespace karovel::testing
