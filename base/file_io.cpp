/*
 * Reads whole files and writes files atomically with POSIX calls. Both writers first clear the
 * leftovers of dead processes with RemoveStaleTemporaries. They then create a hidden temporary
 * beside the target from TemporaryTemplate, write it, fsync and close it, and rename it over the
 * target, unlinking it on any failure. The template puts the writer's process id in the name so
 * that WriterOf can later tell whose leftover a file is. Fd closes descriptors on every exit path,
 * and beforeAtomicRename lets tests step in between the finished temporary and the rename.
 */
#include "base/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/platform_error.h"

namespace karovel {

std::function<void(const std::string&)> beforeAtomicRename;

namespace {

// Owns one descriptor and closes it at scope exit unless release has handed it over. A negative
// value means none.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

}  // namespace

std::string CannotCreateText(const std::string& path, int error) {
  return "Cannot create file " + path + ": " + std::strerror(error);
}

std::string WriteErrorText(const std::string& path, int error) {
  return "Stream write error: " + path + " could not be written (" + std::strerror(error) + ")";
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  // O_NONBLOCK: opening a pipe must not wait for a writer (only regular files are read, see below).
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    int err = errno;
    throw PlatformError(err == ENOENT ? "File not found: " + path
                                      : "Cannot open file " + path + ": " + std::strerror(err));
  }
  struct stat st {};
  // Anything but a regular file, such as a folder or a pipe, is refused here.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw PlatformError("Cannot open file " + path);
  std::vector<uint8_t> data;
  try {
    // The stat size is reserved in one step. A size that cannot be allocated becomes a
    // PlatformError instead of a standard library exception.
    data.reserve(static_cast<size_t>(st.st_size));
  } catch (const std::exception&) {
    throw PlatformError("Out of memory reading " + path);
  }
  // Reads in 64 KiB chunks until read returns 0, so bytes added after the fstat are still read.
  uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw PlatformError("Read error in " + path + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
  }
  return data;
}

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
  WriteFileAtomically(path, std::vector<BytePiece>{{data, size}});
}

void WriteFileAtomically(const std::string& path, const std::vector<BytePiece>& pieces) {
  RemoveStaleTemporaries(path);
  std::string tmpl = TemporaryTemplate(path);
  // mkstemp replaces the XXXXXX in place, so it needs a writable NUL-terminated buffer.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  Fd fd(::mkstemp(name.data()));
  if (fd.get() < 0) throw PlatformError(CannotCreateText(path, errno));
  std::string tempPath(name.data());
  // Unlinks the temporary before throwing. The Fd destructor still closes the descriptor while the
  // exception unwinds.
  auto fail = [&](int error) {
    ::unlink(tempPath.c_str());
    throw PlatformError(WriteErrorText(path, error));
  };
  // umask can only be read by setting it, so it is set to 0 and put back at once. fchmod then
  // widens mkstemp's 0600 to the mode a plainly created file would get, for example 0644 under
  // umask 022.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd.get(), 0666 & ~mask);
  for (const BytePiece& piece : pieces) {
    const uint8_t* p = static_cast<const uint8_t*>(piece.data);
    size_t left = piece.size;
    // write may store fewer bytes than asked, so each piece loops until all of it is written.
    while (left > 0) {
      ssize_t n = ::write(fd.get(), p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(errno);
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  if (::fsync(fd.get()) != 0) fail(errno);
  // release comes first so that a failing close is not followed by a second close in the Fd
  // destructor.
  if (::close(fd.release()) != 0) fail(errno);
  if (beforeAtomicRename) {
    try {
      // A throwing hook leaves the target untouched: the temporary is removed and the exception
      // passes on unchanged.
      beforeAtomicRename(tempPath);
    } catch (...) {
      ::unlink(tempPath.c_str());
      throw;
    }
  }
  if (::rename(tempPath.c_str(), path.c_str()) != 0) fail(errno);
}

namespace {

// Writes all of data at offset (appending when offset is -1); false on a write error.
bool WriteAll(int fd, const void* data, size_t size, int64_t offset) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // An offset of -1 appends at the file position. Otherwise pwrite writes at the offset, which
    // advances after each partial write.
    const ssize_t n = offset < 0 ? ::write(fd, p, size) : ::pwrite(fd, p, size, off_t(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= size_t(n);
    if (offset >= 0) offset += n;
  }
  return true;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
  RemoveStaleTemporaries(path);
  std::string tmpl = TemporaryTemplate(path);
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) throw PlatformError(CannotCreateText(path, errno));
  tempPath_ = name.data();
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
}

// Without Commit, tempPath_ is still set and the unfinished temporary is removed. After Commit it
// is empty, so nothing is unlinked.
AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

// errno is saved first because close and unlink may change it. Clearing fd_ and tempPath_ makes
// later calls fail with EBADF and keeps the destructor from acting again.
void AtomicFileWriter::Fail() {
  const int error = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(tempPath_.c_str());
  tempPath_.clear();
  throw PlatformError(WriteErrorText(path_, error));
}

void AtomicFileWriter::Append(const void* data, size_t size) {
  if (fd_ < 0) errno = EBADF;
  if (fd_ < 0 || !WriteAll(fd_, data, size, -1)) Fail();
  size_ += size;
#if defined(SYNC_FILE_RANGE_WRITE)
  // The disk writes what is complete while the rest is made, so that Commit's fsync has little left to
  // wait for. Only a start: errors show in the fsync.
  constexpr uint64_t kFlushStep = 4 << 20;
  // For example, after 5 MiB appended with nothing flushed yet, writing of that 5 MiB range starts
  // and flushed_ becomes size_.
  if (size_ - flushed_ >= kFlushStep) {
    ::sync_file_range(fd_, off_t(flushed_), off_t(size_ - flushed_), SYNC_FILE_RANGE_WRITE);
    flushed_ = size_;
  }
#endif
}

void AtomicFileWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0) errno = EBADF;
  // Only bytes already appended may be overwritten: offset 10 with 4 bytes needs a Size() of at
  // least 14, otherwise EINVAL.
  if (offset + size > size_) errno = EINVAL;
  if (fd_ < 0 || offset + size > size_ || !WriteAll(fd_, data, size, int64_t(offset))) Fail();
}

void AtomicFileWriter::Commit() {
  if (fd_ < 0) errno = EBADF;
  if (fd_ < 0 || ::fsync(fd_) != 0) Fail();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail();
  if (beforeAtomicRename) beforeAtomicRename(tempPath_);  // the destructor removes the file if it throws
  if (::rename(tempPath_.c_str(), path_.c_str()) != 0) Fail();
  tempPath_.clear();
}

std::string FileNamePart(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

namespace {

// What follows a temporary's target name: its writer's process id between these.
constexpr char TemporaryMark[] = ".writer-";
constexpr size_t UniqueLength = 6;  // mkstemp's XXXXXX

// The writer's process id in a temporary's name ".NAME.writer-PID.XXXXXX"; 0 for any other name.
pid_t WriterOf(const std::string& name) {
  if (name.size() < 2 + UniqueLength || name[0] != '.' || name[name.size() - UniqueLength - 1] != '.')
    return 0;
  const std::string head = name.substr(0, name.size() - UniqueLength - 1);
  const size_t mark = head.rfind(TemporaryMark);
  if (mark == std::string::npos || mark == 0) return 0;
  const std::string digits = head.substr(mark + sizeof TemporaryMark - 1);
  // At most nine digits, so stol cannot overflow. For example, ".a.rmp.writer-4711.Ab3xYz" yields
  // 4711.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return pid_t(std::stol(digits));
}

}  // namespace

std::string TemporaryTemplate(const std::string& path) {
  // For a/x.rmp in process 42 this gives a/.x.rmp.writer-42.XXXXXX. A bare name stays in the
  // current folder.
  const std::string folder = FolderPart(path);
  return (folder.empty() ? std::string() : folder + "/") + "." + FileNamePart(path) + TemporaryMark +
         std::to_string(::getpid()) + ".XXXXXX";
}

void RemoveStaleTemporaries(const std::string& path) {
  const std::string folder = FolderPart(path);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // WriterOf gives 0 for any name not of the temporary form, so such files are skipped.
    // Temporaries of this process are skipped as well.
    const pid_t writer = WriterOf(name);
    // Only a writer that is certainly gone: a process of another user answers EPERM.
    if (writer <= 0 || writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH) continue;
    ::unlink(((folder.empty() ? std::string() : folder + "/") + name).c_str());
  }
  ::closedir(dir);
}

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::string FolderPart(const std::string& path) {
  // A path directly under the root keeps "/" as its folder: "/x" gives "/", and "x" gives "".
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return std::string();
  if (cut == 0) return path.substr(0, 1);
  return path.substr(0, cut);
}

}  // namespace karovel
