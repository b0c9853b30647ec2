/*
 * Loads every FILE through LoadWorkingImage into one ImageHost whose messages go to stderr. It
 * prints a tab-separated line for each file that loads and carries on past those that do not. All
 * usage checks come before any file is read, and with --ppm the output is checked against the
 * inputs before loading. The PPM is taken from the host's working bitmap after the loop, which
 * with a single FILE is that file's, and only when nothing failed.
 */
#include <iostream>
#include <string>

#include "base/file_io.h"
#include "base/platform_error.h"
#include "image/image_loader.h"
#include "tools/commands.h"
#include "tools/options.h"

namespace karovel::tools {

namespace {

const char* const kImageUsage =
    "usage: karovel-rmp image FILE... [--ppm OUT]\n"
    "\n"
    "Loads each image file as the window does and prints one line per file: the path, the image\n"
    "family and WIDTHxHEIGHT, separated by tabs. A file that cannot be loaded gets the window's\n"
    "message on stderr.\n"
    "\n"
    "  --ppm OUT   write the decoded pixels as a binary PPM file (only with a single FILE)\n"
    "\n"
    "Exit status: 0 success, 1 a file could not be loaded or OUT not written, 2 wrong usage.\n";

const CommandSpec kImage{"image", kImageUsage, {{"--ppm", "an output file"}}};

// A binary P6 file: the header, for a 3x2 bitmap "P6\n3 2\n255\n", then RowBytes() times height
// bytes copied as they lie in the bitmap's pixel buffer.
void WritePpm(const std::string& path, const image::WorkingBitmap& bitmap) {
  const std::string header =
      "P6\n" + std::to_string(bitmap.width) + " " + std::to_string(bitmap.height) + "\n255\n";
  const size_t pixelBytes = bitmap.RowBytes() * size_t(bitmap.height);
  std::string bytes;
  bytes.reserve(header.size() + pixelBytes);
  bytes += header;
  bytes.append(reinterpret_cast<const char*>(bitmap.pixels.get()), pixelBytes);
  // A PlatformError from the write reaches RunImage, which shows it and returns 1.
  WriteFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace

int RunImage(const Args& args) {
  ParsedArgs parsed;
  if (const auto status = ParseArgs(kImage, args, parsed)) return *status;
  const std::vector<std::string>& files = parsed.operands;
  const bool havePpm = parsed.Has("--ppm");
  const std::string ppm = parsed.Last("--ppm");
  // --ppm given twice is refused before the empty-value and file-count checks.
  if (parsed.Count("--ppm") > 1) return UsageError(kImage, "--ppm given twice");
  if (havePpm && ppm.empty()) return UsageError(kImage, "--ppm needs an output file");
  if (files.empty()) return UsageError(kImage, "no image file given");
  if (havePpm && files.size() != 1) return UsageError(kImage, "--ppm takes exactly one image file");

  StderrMessageSink messages;
  // Checked before any loading, so an OUT that is also one of the FILEs is refused while nothing
  // has been read or written.
  if (havePpm && !OutputAllowed({files, {ppm}}, messages)) return 1;
  image::ImageHost host;
  host.messages = &messages;
  bool failed = false;
  for (const std::string& file : files) {
    if (!image::LoadWorkingImage(host, file)) {
      failed = true;
      continue;
    }
    const image::WorkingBitmap& bitmap = *host.workingBitmap;
    std::cout << file << '\t' << host.family->description << '\t' << bitmap.width << 'x' << bitmap.height
              << '\n';
  }
  // Flushed so the listing is out before any error the PPM write shows on stderr.
  std::cout.flush();
  // With one FILE, a failure means no bitmap was loaded, so the PPM is written only when nothing
  // failed.
  if (havePpm && !failed) {
    try {
      WritePpm(ppm, *host.workingBitmap);
    } catch (const PlatformError& e) {
      messages.Show(e.what(), "Error");
      return 1;
    }
  }
  return failed ? 1 : 0;
}

}  // namespace karovel::tools
