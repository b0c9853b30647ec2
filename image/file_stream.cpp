/*
 * Implements the file handle and its read-only mapping with POSIX calls. FileStream owns one
 * descriptor and the size taken at Open, and a move hands that descriptor over, leaving the source
 * at -1. FileMapping borrows the descriptor to map the whole file, so the stream must be open when
 * Map is called.
 */
#include "image/file_stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace karovel::image {

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

FileStream::FileStream(FileStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool FileStream::Open(const std::string& path) {
  *this = FileStream{};
  // O_NONBLOCK: opening a pipe must not wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // Anything other than a regular file is closed and refused; the stream stays empty because Open
  // reset it first.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = uint64_t(st.st_size);
  return true;
}

int64_t FileStream::ReadAt(uint64_t offset, void* out, size_t n) const {
  if (fd_ < 0) return -1;
  for (;;) {
    // pread keeps no shared file position, which is why ReadAt can be const. A call cut short by a
    // signal (EINTR) is retried.
    ssize_t got = ::pread(fd_, out, n, off_t(offset));
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

FileMapping::~FileMapping() {
  if (data_) ::munmap(data_, size_);
}

bool FileMapping::Map(const FileStream& file) {
  // Refuses a second mapping, a closed stream, an empty file (mmap cannot map zero bytes) and a
  // size that size_t cannot hold.
  if (data_ || file.fd_ < 0 || file.size_ == 0 || file.size_ > SIZE_MAX) return false;
  void* p = ::mmap(nullptr, size_t(file.size_), PROT_READ, MAP_SHARED, file.fd_, 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<uint8_t*>(p);
  size_ = size_t(file.size_);
  return true;
}

void FileMapping::ReleasePages() {
  // The pages stay in the page cache; the process no longer holds them.
  if (data_) ::madvise(data_, size_, MADV_DONTNEED);
}

}  // namespace karovel::image
