/*
 * Writes an RMP archive to disk as its pieces arrive, with no whole layer ever held in memory.
 * Placeholders are reserved at the current end of the file, and their bytes are overwritten once
 * they are known. The calls must run in order: the constructor, then members or
 * BeginLayer/AddTile.../EndLayer groups, and Commit last. Offsets come from file_.Size().
 */
#include "rmp/rmp_writer.h"

#include <limits>

#include "base/byte_writer.h"
#include "base/platform_error.h"
#include "rmp/icon_chunk.h"
#include "rmp/tlm.h"

namespace karovel::rmp {

RmpWriter::RmpWriter(const std::string& path, uint32_t entries, uint64_t sizeLimit)
    : file_(path), directorySize_(RmpArchive::DirectorySize(entries)) {
  archive_.sizeLimit = sizeLimit;
  // These zero bytes reserve the directory's place, so every member is laid out after it. Commit
  // overwrites them with a directory that must have exactly this length.
  const std::vector<uint8_t> zeros(size_t(directorySize_), 0);
  file_.Append(zeros.data(), zeros.size());
}

void RmpWriter::CheckSize(uint64_t more) const {
  const uint64_t after = file_.Size() + more;
  // A file that ends exactly at sizeLimit is still allowed; only one byte past it throws.
  if (after > archive_.sizeLimit) throw PlatformError(TooLargeMessage(after, archive_.sizeLimit));
}

void RmpWriter::AddMember(const std::string& name, const std::string& extension, const uint8_t* data,
                          size_t size) {
  archive_.AddSizedEntry(name, extension, size);
  file_.Append(data, size);
}

void RmpWriter::BeginLayer(const std::string& name, int64_t tiles) {
  layer_ = name;
  table_.clear();
  table_.reserve(size_t(tiles));
  tlmAt_ = file_.Size();
  // The .tlm length depends only on the announced tile count, so its place can be reserved before
  // any tile exists.
  const size_t tlmSize = TlmSize(int32_t(tiles));
  CheckSize(tlmSize + 4);
  const std::vector<uint8_t> zeros(tlmSize, 0);
  file_.Append(zeros.data(), zeros.size());
  a00At_ = file_.Size();
  ByteWriter count;
  // The count field holds the tile count announced here, not the number of AddTile calls.
  count.U32(uint32_t(tiles));
  file_.Append(count.Bytes().data(), count.Size());
}

void RmpWriter::AddTile(const std::vector<uint8_t>& jpeg, int32_t x, int32_t y) {
  // dataOffset counts in the tile data buffer, which is the .a00 without its count field.
  const uint64_t offset = file_.Size() - a00At_ - 4;
  if (offset + 4 + jpeg.size() > uint64_t(std::numeric_limits<int32_t>::max()))
    throw PlatformError("The tiles of one map take more than 2 GiB");
  CheckSize(4 + jpeg.size());
  ByteWriter length;
  length.U32(uint32_t(jpeg.size()));
  file_.Append(length.Bytes().data(), length.Size());
  file_.Append(jpeg.data(), jpeg.size());
  table_.push_back({int32_t(jpeg.size()), int32_t(offset), x, y});
}

void RmpWriter::EndLayer(const catalogue::MapEntry& entry, const TileGrid& grid) {
  const std::vector<uint8_t> tlm = BuildTlm(entry, grid, table_);
  // This overwrites the zeros reserved in BeginLayer at tlmAt_.
  file_.WriteAt(tlmAt_, tlm.data(), tlm.size());
  archive_.AddSizedEntry(layer_, "tlm", tlm.size());
  // The .a00 length covers the count field and every tile's 4-byte length plus its JPEG bytes.
  archive_.AddSizedEntry(layer_, "a00", file_.Size() - a00At_);
  table_ = {};
}

void RmpWriter::Commit() {
  AddMember("chunk", "ics", IconChunk().data(), IconChunk().size());
  const std::vector<uint8_t>& directory = archive_.CompleteDirectory();
  // A directory of any other length would either overrun the first member or leave zeros behind
  // it.
  if (directory.size() != directorySize_)
    throw std::logic_error("RMP directory of another size than reserved");
  file_.WriteAt(0, directory.data(), directory.size());
  file_.Commit();
}

}  // namespace karovel::rmp
