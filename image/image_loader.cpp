/*
 * Chooses a family for a file and runs its decoder on the whole file read into memory, turning
 * every exception into a DecodeResult. DecodeImage empties out, reads the file, chooses a family
 * and decodes. On failure it tells rowsDecoded nullptr before emptying out again. LoadWorkingImage
 * wraps it for a host and moves the finished bitmap into the slot, and ImageFileFilter builds the
 * open-dialog filter from the table.
 */
#include "image/image_loader.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <new>

#include "base/file_io.h"
#include "base/page_release.h"

namespace karovel::image {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Takes the text after the last dot, lower-cased: "Map.Tar.JPG" gives "jpg". A name without a dot,
// or one ending in a dot, gives an empty string.
std::string ExtensionOf(const std::string& path) {
  std::string name = FileNamePart(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
}

// Sorts case-insensitively and joins the result, so {"tif", "fax"} gives "*.fax; *.tif". The
// vector is taken by value because it is sorted in place.
std::string Patterns(std::vector<std::string> extensions) {
  std::sort(extensions.begin(), extensions.end(),
            [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  std::string out;
  for (const std::string& e : extensions) {
    if (!out.empty()) out += "; ";
    out += "*." + e;
  }
  return out;
}

}  // namespace

const ImageFamily* ChooseFamily(const std::string& path, const uint8_t* head, size_t headSize,
                                uint64_t fileSize) {
  // Every test sees the same head, whether the caller holds the whole file or only its start.
  headSize = size_t(std::min<uint64_t>(headSize, ContentTestBytes));
  // Content tests are asked in table order, so a file that two tests accept goes to the earlier
  // row.
  for (const ImageFamily& family : ImageFamilies())
    if (family.contentTest && family.contentTest(head, headSize, fileSize)) return &family;
  for (const ImageFamily& family : ImageFamilies())
    if (family.signature && family.signature(head, headSize, fileSize)) return &family;
  std::string extension = ExtensionOf(path);
  // A name without an extension matches no row.
  if (extension.empty()) return nullptr;
  for (const ImageFamily& family : ImageFamilies())
    for (const std::string& e : family.extensions)
      if (e == extension) return &family;
  return nullptr;
}

namespace {

// The decoder on the file's bytes, behind the stages of the progress callback. Throws what it throws.
void RunDecoder(const ImageFamily& family, std::vector<uint8_t>& data, const std::string& path,
                WorkingBitmap& out, const ImageLoadProgressFn& progress, const RowsDecodedFn& rowsDecoded) {
  RowProgress running;
  // The lambda captures progress by reference, which holds because progress outlives the decode.
  if (progress) running = [&progress](int percent) { progress(LoadStage::Running, percent); };
  // The pages object lives only for this call, and the consumed hook refers to it by reference, so
  // a decoder must not keep the hook after it returns.
  PageReleaser pages(data.data(), data.size());
  DecodeInput input{data.data(), data.size(), path, [&pages](size_t offset) { pages.Consumed(offset); }};
  input.rowsDecoded = rowsDecoded;
  family.decode(input, out, running);
}

DecodeResult Failed(const ImageFamily* family, DecodeFailure failure, std::string reason) {
  return DecodeResult{family, failure, std::move(reason)};
}

}  // namespace

DecodeResult DecodeImage(const std::string& path, WorkingBitmap& out, const ImageLoadProgressFn& progress,
                         const RowsDecodedFn& rowsDecoded) {
  // Emptied before anything can fail, so every early return below leaves out empty.
  out = WorkingBitmap{};
  std::vector<uint8_t> data;
  const ImageFamily* family = nullptr;
  try {
    data = ReadWholeFile(path);
    family = ChooseFamily(path, data.data(), data.size());
  } catch (const std::exception& e) {
    return Failed(nullptr, DecodeFailure::Unreadable, e.what());
  }
  if (!family) return Failed(nullptr, DecodeFailure::NoFamily, "no family for this file");
  if (!family->decode)
    return Failed(family, DecodeFailure::NotAPicture, family->description + " are not read");

  DecodeResult result{family, DecodeFailure::None, {}};
  try {
    if (progress) progress(LoadStage::Starting, 0);
    RunDecoder(*family, data, path, out, progress, rowsDecoded);
    // A decoder that returns without allocating counts as damage, not as success.
    if (out.Empty()) result = Failed(family, DecodeFailure::Damaged, "the decoder gave no picture");
  } catch (const Cancelled&) {
    result = Failed(family, DecodeFailure::Cancelled, "cancelled");
  } catch (const std::bad_alloc&) {
    result = Failed(family, DecodeFailure::OutOfMemory, "out of memory");
  } catch (const std::exception& e) {
    result = Failed(family, DecodeFailure::Damaged, e.what());
  } catch (...) {
    result = Failed(family, DecodeFailure::Damaged, "unknown failure");
  }
  if (!result.Ok()) {
    // Whoever reads the rows stops before they go.
    if (rowsDecoded) rowsDecoded(nullptr, 0);
    out = WorkingBitmap{};
  }
  // Ending is sent on success and on failure alike. The full-bitmap report comes after it, which
  // also covers decoders that never report rows themselves.
  if (progress) progress(LoadStage::Ending, 100);
  if (result.Ok() && rowsDecoded) rowsDecoded(&out, out.height);
  return result;
}

bool LoadWorkingImage(ImageHost& host, const std::string& path) {
  if (host.repaint) host.repaint();
  // The row reader is told to stop before the next line releases the old bitmap.
  if (host.rowsDecoded) host.rowsDecoded(nullptr, 0);
  host.workingBitmap = std::make_unique<WorkingBitmap>();
  // Filled beside the slot: whoever draws during the decode sees an empty picture, not rows in the making.
  auto picture = std::make_unique<WorkingBitmap>();
  host.lastLoad = DecodeImage(path, *picture, host.progress, host.rowsDecoded);
  // The slot takes the picture even after a failure, when DecodeImage has left it empty.
  host.workingBitmap = std::move(picture);
  host.family = host.lastLoad.Ok() ? host.lastLoad.family : nullptr;
  if (host.family) {
    if (host.loaded) host.loaded(*host.workingBitmap);
    return true;
  }
  if (LoadCancelled(host)) return false;  // the user knows
  if (host.messages) host.messages->Show("Cannot load image\r\n" + FileNamePart(path), "Error");
  return false;
}

std::string ImageFileFilter() {
  std::vector<const ImageFamily*> families;
  std::vector<std::string> all;
  for (const ImageFamily& family : ImageFamilies()) {
    // Skipping GIF also keeps its extension out of the "All images" entry.
    if (family.id == FamilyId::Gif) continue;
    families.push_back(&family);
    all.insert(all.end(), family.extensions.begin(), family.extensions.end());
  }
  std::sort(families.begin(), families.end(), [](const ImageFamily* a, const ImageFamily* b) {
    return Lower(a->description) < Lower(b->description);
  });
  // Labels and patterns alternate, separated by '|': "All images|*.bmp; …|Windows bitmaps (*.bmp;
  // *.dib; *.rle)|*.bmp; *.dib; *.rle|…".
  std::string out = "All images|" + Patterns(all) + "|";
  for (const ImageFamily* family : families) {
    std::string p = Patterns(family->extensions);
    out += family->description + " (" + p + ")|" + p + "|";
  }
  // Drops the '|' after the last pattern; the string is never empty here because it always starts
  // with the "All images" entry.
  out.pop_back();
  return out;
}

}  // namespace karovel::image
