/*
 * Decides whether two paths name one file, and whether a run's outputs would replace its inputs or
 * each other. An existing path is keyed by device and inode, so links and different spellings of
 * it match. A path not yet there is keyed by its resolved folder and its name, and case is ignored
 * only on folders whose file system ignores it. OutputProblem reports clashes first, then the
 * first output whose folder cannot take the file, or nothing.
 */
#include "base/same_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/file_io.h"

namespace karovel {

namespace {

// Where a path leads: the file itself when it exists, else its resolved folder and its name.
struct FileKey {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string folder, name;
};

std::string Resolved(const std::string& folder) {
  char buffer[PATH_MAX];
  // A folder that cannot be resolved, such as one that does not exist, is kept as given.
  if (::realpath(folder.empty() ? "." : folder.c_str(), buffer)) return buffer;
  return folder;
}

FileKey KeyOf(const std::string& path) {
  FileKey key;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    key.exists = true;
    key.device = info.st_dev;
    key.inode = info.st_ino;
    return key;
  }
  key.folder = Resolved(FolderPart(path));
  key.name = FileNamePart(path);
  return key;
}

// Folders whose file names ignore case: the FAT and NTFS families, SMB shares, and case-folding folders
// of ext4 and f2fs.
bool IgnoresCase(const std::string& folder) {
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) == 0) {
    constexpr unsigned long kMsdos = 0x4d44, kExfat = 0x2011bab0, kNtfs = 0x5346544e, kCifs = 0xff534d42,
                            kSmb2 = 0xfe534d42, kSmb = 0x517b;
    // Masked to 32 bits so that a sign-extended f_type in a 64-bit long still matches.
    const unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xffffffffUL;
    for (unsigned long known : {kMsdos, kExfat, kNtfs, kCifs, kSmb2, kSmb})
      if (type == known) return true;
  }
#ifdef FS_CASEFOLD_FL
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  long flags = 0;
  // A folder that cannot be opened or queried counts as not folding case.
  const bool folds = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
  ::close(fd);
  return folds;
#else
  return false;
#endif
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool SameKey(const FileKey& a, const FileKey& b) {
  // When either path exists, both must exist with equal device and inode, so an existing file
  // never matches a path still to be made.
  if (a.exists || b.exists) return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
  if (a.folder != b.folder) return false;
  // Exact names match anywhere. Map.rmp and map.rmp match only in a case-ignoring folder.
  return a.name == b.name || (SameIgnoringCase(a.name, b.name) && IgnoresCase(a.folder));
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) { return SameKey(KeyOf(a), KeyOf(b)); }

std::optional<std::string> OutputClash(const RunFiles& files) {
  std::vector<FileKey> inputs, outputs;
  for (const std::string& path : files.inputs) inputs.push_back(KeyOf(path));
  for (size_t k = 0; k < files.outputs.size(); ++k) {
    const std::string& out = files.outputs[k];
    const FileKey key = KeyOf(out);
    // Each output is checked against every input, then against the outputs before it. The first
    // clash in output order is the one reported.
    for (size_t i = 0; i < inputs.size(); ++i)
      if (SameKey(key, inputs[i]))
        return "The output " + out + " would replace " + files.inputs[i] +
               ", which this run reads, so nothing was written";
    for (size_t j = 0; j < k; ++j)
      if (SameKey(key, outputs[j]))
        return "The outputs " + files.outputs[j] + " and " + out +
               " are the same file, so nothing was written";
    outputs.push_back(key);
  }
  return std::nullopt;
}

std::optional<std::string> UnwritableOutput(const std::string& path) {
  const std::string folder = FolderPart(path).empty() ? "." : FolderPart(path);
  struct stat info {};
  std::string cause;
  // Checked from the folder inward: reachable, a folder, writable and searchable, and then the
  // path itself not a folder. The first failing check gives the cause.
  if (::stat(folder.c_str(), &info) != 0)
    cause = "its folder " + folder + " cannot be reached (" + std::strerror(errno) + ")";
  else if (!S_ISDIR(info.st_mode))
    cause = folder + " is not a folder";
  else if (::access(folder.c_str(), W_OK | X_OK) != 0)
    cause = "its folder " + folder + " takes no file (" + std::strerror(errno) + ")";
  else if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    cause = "it is a folder";
  if (cause.empty()) return std::nullopt;
  return "Cannot create file " + path + ": " + cause + ", so nothing was written";
}

std::optional<std::string> OutputProblem(const RunFiles& files) {
  if (std::optional<std::string> clash = OutputClash(files)) return clash;
  for (const std::string& out : files.outputs)
    if (std::optional<std::string> problem = UnwritableOutput(out)) return problem;
  return std::nullopt;
}

}  // namespace karovel
