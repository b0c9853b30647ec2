#pragma once
// Whole-file input and all-or-nothing output.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace karovel {

// Reads the whole file. Throws PlatformError (for example for a missing file or a folder).
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// The texts of a file that cannot be created and of one whose writing failed, naming the file and the
// system's cause (an errno value).
std::string CannotCreateText(const std::string& path, int error);
std::string WriteErrorText(const std::string& path, int error);

// Writes the file completely or not at all: the bytes go to a temporary file in the target's folder,
// which is flushed to disk and then renamed over the target. On any failure the previous file is left
// as it was, the temporary file is removed, and PlatformError is thrown with CannotCreateText (the
// temporary file cannot be made) or WriteErrorText (writing, flushing or renaming failed).
void WriteFileAtomically(const std::string& path, const void* data, size_t size);

// The same for a file made of several pieces written one after the other (no joined copy needed).
struct BytePiece {
  const void* data;
  size_t size;
};
void WriteFileAtomically(const std::string& path, const std::vector<BytePiece>& pieces);

// The same written piece by piece, for a file too large to hold: bytes are appended or overwritten at
// an offset already written, and Commit flushes and renames. A file not committed is removed when the
// writer goes. Failures throw the messages above.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Append(const void* data, size_t size);
  void WriteAt(uint64_t offset, const void* data, size_t size);
  uint64_t Size() const { return size_; }
  void Commit();

 private:
  [[noreturn]] void Fail();
  std::string path_, tempPath_;
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t flushed_ = 0;  // bytes whose writing to the disk has begun
};

// Test seam: called with the temporary file's path after it is complete and before the rename.
// Throwing from it simulates a writer killed at that moment.
extern std::function<void(const std::string& tempPath)> beforeAtomicRename;

// The mkstemp template of a hidden temporary file beside path that will become path, naming the process
// that writes it: ".NAME.writer-PID.XXXXXX".
std::string TemporaryTemplate(const std::string& path);
// Removes the temporaries of that form in path's folder whose writing process is gone (a run killed
// outright); the writers above call it before they make their own.
void RemoveStaleTemporaries(const std::string& path);

// The file name without its folder; both "/" and "\" count as folder separators.
std::string FileNamePart(const std::string& path);
// The folder of a path without a trailing separator ("" when there is none).
std::string FolderPart(const std::string& path);
// True when something (a file, a folder) is at path.
bool FileExists(const std::string& path);

}  // namespace karovel
