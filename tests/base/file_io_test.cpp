/*
 * Tests atomic file writing, which writes to a temporary beside the target and renames it over the
 * target only on commit. It covers both WriteFileAtomically and AtomicFileWriter. The global
 * beforeAtomicRename hook lets a test throw just before the rename, as a killed run would stop.
 * Further tests cover whole-file reading, path splitting, and the removal of stale temporaries
 * named after their writer's process id.
 */
#include "base/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "base/platform_error.h"
#include "tests/support/temp_dir.h"

namespace karovel {
namespace {

using testing::TempDir;

// Counts every entry, files and folders alike; a count of 1 shows no temporary was left beside the
// target.
size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++n;
  return n;
}

TEST(WriteFileAtomically, ReplacesTheTargetWhole) {
  TempDir dir;
  std::string path = dir.File("out.bin");
  testing::WriteTextFile(path, "old contents");
  WriteFileAtomically(path, "new", 3);
  EXPECT_EQ(testing::ReadTextFile(path), "new");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(WriteFileAtomically, AnInterruptedWriteLeavesThePreviousFile) {
  TempDir dir;
  std::string path = dir.File("out.bin");
  testing::WriteTextFile(path, "old contents");
  // The hook is global, so it is reset right after the throwing write to keep later tests
  // unaffected.
  beforeAtomicRename = [](const std::string&) { throw PlatformError("killed"); };
  EXPECT_THROW(WriteFileAtomically(path, "new", 3), PlatformError);
  beforeAtomicRename = nullptr;
  EXPECT_EQ(testing::ReadTextFile(path), "old contents");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(WriteFileAtomically, AnUnwritableFolderGivesCannotCreate) {
  // Root ignores permission bits, so the 0500 folder would not stop the write.
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0500);
  // Mode 0500 leaves the folder readable and searchable but not writable.
  try {
    WriteFileAtomically(dir.File("x.rmp"), "a", 1);
    FAIL();
  } catch (const PlatformError& e) {
    // The message carries the full target path.
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + dir.File("x.rmp"));
  }
}

TEST(WriteFileAtomically, AMissingFolderGivesCannotCreate) {
  TempDir dir;
  std::string path = dir.File("missing/x.gmap");
  EXPECT_THROW(WriteFileAtomically(path, "a", 1), PlatformError);
}

TEST(ReadWholeFile, MissingFileAndFolderAreErrors) {
  TempDir dir;
  EXPECT_THROW(ReadWholeFile(dir.File("none")), PlatformError);
  // A folder is an error as well, while an empty file reads as empty contents, not an error.
  EXPECT_THROW(ReadWholeFile(dir.path()), PlatformError);
  testing::WriteTextFile(dir.File("empty"), "");
  EXPECT_TRUE(ReadWholeFile(dir.File("empty")).empty());
}

TEST(PathParts, BothSeparatorsCount) {
  // Backslashes split as well as slashes.
  EXPECT_EQ(FileNamePart("C:\\maps\\valley.jpg"), "valley.jpg");
  EXPECT_EQ(FileNamePart("/a/b.png"), "b.png");
  EXPECT_EQ(FileNamePart("plain"), "plain");
  EXPECT_EQ(FolderPart("/a/b/c.rmp"), "/a/b");
  EXPECT_EQ(FolderPart("c.rmp"), "");
  // The root folder is kept as "/", whereas a bare name has the empty folder.
  EXPECT_EQ(FolderPart("/c.rmp"), "/");
}

TEST(AtomicFileWriter, AppendsOverwritesAndRenamesOnCommit) {
  TempDir dir;
  const std::string path = dir.File("out.bin");
  testing::WriteTextFile(path, "old contents");
  {
    AtomicFileWriter file(path);
    file.Append("....", 4);
    file.Append("tail", 4);
    // Overwrites inside what was appended, so "....tail" becomes ".ab.tail" and the size stays 8.
    file.WriteAt(1, "ab", 2);
    EXPECT_EQ(file.Size(), 8u);
    // Two bytes at 7 would reach byte 9, past the 8 written.
    EXPECT_THROW(file.WriteAt(7, "xy", 2), PlatformError);  // past what was written: the file is dropped
  }
  // The first writer was destroyed without Commit, so the target is untouched.
  EXPECT_EQ(testing::ReadTextFile(path), "old contents");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
  {
    AtomicFileWriter file(path);
    file.Append("....tail", 8);
    file.WriteAt(0, "head", 4);
    file.Commit();
  }
  EXPECT_EQ(testing::ReadTextFile(path), "headtail");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(AtomicFileWriter, AWriterGoneOrKilledBeforeTheRenameLeavesThePreviousFile) {
  TempDir dir;
  const std::string path = dir.File("out.bin");
  testing::WriteTextFile(path, "old contents");
  { AtomicFileWriter(path).Append("new", 3); }
  beforeAtomicRename = [](const std::string&) { throw PlatformError("killed"); };
  {
    AtomicFileWriter file(path);
    file.Append("new", 3);
    EXPECT_THROW(file.Commit(), PlatformError);
  }
  beforeAtomicRename = nullptr;
  EXPECT_EQ(testing::ReadTextFile(path), "old contents");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
  // A missing folder fails in the constructor already.
  EXPECT_THROW(AtomicFileWriter(dir.File("no/such/folder/out.bin")), PlatformError);
}

// A run killed outright leaves its temporary behind: the next write beside it removes it, and only the
// temporaries whose writer is gone.
TEST(RemoveStaleTemporaries, TakesOnlyTheTemporariesOfGoneWriters) {
  TempDir dir;
  // The child exits at once and is reaped, so its pid names a process that is gone.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // Builds the temporary name this process would use for target, with our pid swapped for
  // writer's.
  auto temporaryOf = [&](const std::string& target, pid_t writer) {
    std::string name = TemporaryTemplate(dir.File(target));
    const std::string own = std::to_string(::getpid()) + ".";
    // rfind takes the last "pid." in the name.
    name.replace(name.rfind(own), own.size(), std::to_string(writer) + ".");
    testing::WriteTextFile(name, "partial");
    return std::filesystem::path(name).filename().string();
  };
  // other belongs to a different target; it is still removed because its writer is gone.
  const std::string gone = temporaryOf("a.rmp", child), other = temporaryOf("b.tif", child),
                    alive = temporaryOf("a.rmp", ::getppid());
  // Shaped like a temporary but holds no pid, so it must be left alone.
  testing::WriteTextFile(dir.File(".a.rmp.Xy12Zq"), "not ours");
  WriteFileAtomically(dir.File("a.rmp"), "new", 3);
  std::set<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) left.insert(e.path().filename().string());
  // Names the expected-removed files when the set differs.
  EXPECT_EQ(left, (std::set<std::string>{"a.rmp", alive, ".a.rmp.Xy12Zq"})) << gone << " " << other;
}

}  // namespace
}  // namespace karovel
