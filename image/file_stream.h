#pragma once
// A picture file read piece by piece where it lies, for the row readers: what is resident is the
// pieces a decoder holds, never the whole file.
#include <cstddef>
#include <cstdint>
#include <string>

namespace karovel::image {

class FileStream {
 public:
  FileStream() = default;
  ~FileStream();
  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&& other) noexcept;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Regular files only (a pipe or a folder is refused, as the loader refuses them).
  bool Open(const std::string& path);
  uint64_t Size() const { return size_; }
  // Reads up to n bytes at offset: the count read (0 at the end), or -1 when the system failed.
  int64_t ReadAt(uint64_t offset, void* out, size_t n) const;

 private:
  friend class FileMapping;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The file mapped read-only, for a reader that must see it as memory; the pages it read are given
// back on request, so that they do not stay resident.
class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  bool Map(const FileStream& file);
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  void ReleasePages();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace karovel::image
