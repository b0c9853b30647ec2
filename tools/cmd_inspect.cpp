#include <charconv>
#include <filesystem>
#include <iostream>

#include "base/file_io.h"
#include "base/platform_error.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/rmp_inspect.h"

namespace karovel::tools {

namespace {

const char* const kInspectUsage =
    "usage: karovel-rmp inspect FILE.rmp [--extract DIR]\n"
    "\n"
    "Lists the members of an RMP file (name, offset, length), its layers (tiles, tiles across and\n"
    "down, tile size in degrees, edges) and its map information and copyright lines, and checks the "
    "container, every tile index and every tile data\n"
    "file against each other. The first inconsistency is reported with the member, the file offset, what\n"
    "was expected and what was found.\n"
    "  --extract DIR   also write every member as DIR/NAME.EXT and every tile as DIR/topoK/COLUMN_ROW.jpg\n"
    "Exit status: 0 the file is consistent, 1 it is not or cannot be read, 2 wrong usage.\n";

// Shortest text that reads back as the same double.
std::string Number(double v) {
  char buf[32];
  auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, result.ptr);
}

// Members go to DIR/FileName() and each layer's tiles to DIR/LAYER/COLUMN_ROW.jpg, each copied
// from the file's bytes at its offset and length; a folder that cannot be created throws
// PlatformError.
void Extract(const std::vector<uint8_t>& file, const RmpContents& contents, const std::string& dir) {
  std::error_code error;
  // create_directories reports no error for a folder that already exists, so extracting into an
  // existing DIR works.
  std::filesystem::create_directories(dir, error);
  if (error) throw PlatformError("Cannot create folder " + dir);
  for (const RmpMember& m : contents.members)
    WriteFileAtomically(dir + "/" + m.FileName(), file.data() + m.offset, m.length);
  for (const RmpLayer& layer : contents.layers) {
    const std::string folder = dir + "/" + layer.name;
    std::filesystem::create_directories(folder, error);
    if (error) throw PlatformError("Cannot create folder " + folder);
    for (const RmpTile& t : layer.tileList)
      WriteFileAtomically(folder + "/" + std::to_string(t.column) + "_" + std::to_string(t.row) + ".jpg",
                          file.data() + t.jpegOffset, t.jpegLength);
  }
}

const CommandSpec kInspect{"inspect", kInspectUsage, {{"--extract", "a folder"}}};

}  // namespace

int RunInspect(const Args& args) {
  ParsedArgs parsed;
  if (const auto status = ParseArgs(kInspect, args, parsed)) return *status;
  // More than one file is a usage error; no file prints only the usage.
  if (parsed.operands.size() > 1) return UsageError(kInspect, "one RMP file at a time");
  if (parsed.operands.empty()) return UsageOnly(kInspect);
  const std::string& path = parsed.operands[0];
  const bool extract = parsed.Has("--extract");
  const std::string extractDir = parsed.Last("--extract");

  const std::vector<uint8_t> file = ReadWholeFile(path);
  RmpContents contents;
  try {
    // The message is prefixed with the path, and nothing has been printed on stdout yet.
    contents = InspectRmp(file);
  } catch (const InspectError& e) {
    std::cerr << path << ": " << e.what() << "\n";
    return 1;
  }
  for (const RmpMember& m : contents.members)
    std::cout << "member\t" << m.name << "\t" << m.extension << "\t" << m.offset << "\t" << m.length << "\n";
  for (const RmpLayer& l : contents.layers)
    std::cout << "layer\t" << l.name << "\ttiles " << l.tiles << "\tacross " << l.across << "\tdown "
              << l.down << "\ttile " << Number(l.tileLonSpan) << " x " << Number(l.tileLatSpan) << " degrees"
              << "\tleft " << Number(l.left) << "\ttop " << Number(l.top) << "\tright " << Number(l.right)
              << "\tbottom " << Number(l.bottom) << "\n";
  for (const std::string& line : contents.mapInfo) std::cout << "info\t" << line << "\n";
  for (const std::string& line : contents.copyright) std::cout << "copyright\t" << line << "\n";
  // Reached only after InspectRmp returned, so this line means every check passed.
  std::cout << "consistent: " << contents.members.size() << " members, " << contents.layers.size()
            << " layers\n";
  // Extraction follows the listing, so the listing is complete even when writing a member fails.
  if (extract) Extract(file, contents, extractDir);
  return 0;
}

}  // namespace karovel::tools
