/*
 * Checks a file that is written beside its target and takes the target's place at commit(). The
 * fixture makes an empty folder inside a fresh test instance, and the tests judge the outcome from
 * the file system itself: contents, mode bits and the number of entries in the folder. That count
 * exposes a leftover new file, so a test that adds entries of its own has to allow for them. The
 * last test leaves a new file behind in a child process that really ends, because clean-up depends
 * on whether the owner still runs.
 */
#include "kvx/platform/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/process_info.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uses lstat so that a symbolic link is reported as a link and not as what it points to. A path
// that cannot be examined gives 0, which fails S_ISREG.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Everything in the folder: nothing may be left behind.
size_t entriesIn(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class ReplacingFileTest : public ::testing::Test {
protected:
  ReplacingFileTest() : folder_(instance_.home() / "out") { fs::create_directory(folder_); }

  // Must stay declared before folder_, which is initialised from its home directory.
  test::TestInstance instance_;
  fs::path folder_;
};

TEST_F(ReplacingFileTest, ThePathChangesOnlyAtCommitAndThenHoldsAnOwnerOnlyFile) {
  const fs::path path = folder_ / "export.reg";
  std::ofstream(path) << "old";
  fs::permissions(path, fs::perms(0644));
  // A mask of 0 takes no permission bits away, so the 0600 checked below has to come from the
  // class itself. Only the constructor runs under this mask.
  const mode_t oldMask = ::umask(0);  // whatever the mask, the file is the owner's only
  ReplacingFile file(path);
  ::umask(oldMask);
  ASSERT_EQ(file.status(), 0u);
  ASSERT_EQ(file.write("new "), 0u);
  ASSERT_EQ(file.write("text"), 0u);
  EXPECT_EQ(contentOf(path), "old");
  // The old file and the new one beside it.
  EXPECT_EQ(entriesIn(folder_), 2u);
  ASSERT_EQ(file.commit(), 0u);
  EXPECT_EQ(contentOf(path), "new text");
  EXPECT_TRUE(S_ISREG(modeOf(path)));
  EXPECT_EQ(modeOf(path) & 07777, 0600u);
  EXPECT_EQ(entriesIn(folder_), 1u);
}

TEST_F(ReplacingFileTest, ALinkAtThePathIsReplacedAndItsTargetLeftAlone) {
  const fs::path target = instance_.home() / "target";
  std::ofstream(target) << "someone else's";
  fs::permissions(target, fs::perms(0644));
  const fs::path link = folder_ / "export.reg";
  fs::create_symlink(target, link);

  ReplacingFile file(link);
  ASSERT_EQ(file.status(), 0u);
  ASSERT_EQ(file.write("export"), 0u);
  ASSERT_EQ(file.commit(), 0u);
  EXPECT_EQ(contentOf(target), "someone else's");
  EXPECT_EQ(modeOf(target) & 07777, 0644u);
  // modeOf does not follow links, so this shows that the link itself gave way to a regular file.
  EXPECT_TRUE(S_ISREG(modeOf(link)));
  EXPECT_EQ(contentOf(link), "export");
}

TEST_F(ReplacingFileTest, WithoutCommitNothingChangesAndNothingIsLeft) {
  const fs::path path = folder_ / "export.reg";
  std::ofstream(path) << "old";
  {
    // Leaving the inner scope without a commit makes the destructor responsible for removing the
    // new file.
    ReplacingFile file(path);
    ASSERT_EQ(file.write("half"), 0u);
  }
  EXPECT_EQ(contentOf(path), "old");
  EXPECT_EQ(entriesIn(folder_), 1u);

  ReplacingFile moved(folder_ / "other.reg");
  // The new file passes to taker, and the second abandon() below must do nothing. The one entry
  // that remains is export.reg from above.
  ReplacingFile taker = std::move(moved);
  ASSERT_EQ(taker.write("x"), 0u);
  taker.abandon();
  taker.abandon();
  EXPECT_EQ(entriesIn(folder_), 1u);
}

TEST_F(ReplacingFileTest, FailuresAreReportedAndChangeNothing) {
  ReplacingFile missingFolder(folder_ / "missing" / "export.reg");
  // The constructor's failure is kept, so the later calls return the same code.
  EXPECT_EQ(missingFolder.status(), error::kFileNotFound);
  EXPECT_EQ(missingFolder.write("x"), error::kFileNotFound);
  EXPECT_EQ(missingFolder.commit(), error::kFileNotFound);

  // A folder at the path cannot be replaced by a file.
  const fs::path folderAtPath = folder_ / "taken";
  fs::create_directory(folderAtPath);
  ReplacingFile onFolder(folderAtPath);
  // The new file can be created beside the folder, so nothing fails until commit() tries to take
  // the name.
  ASSERT_EQ(onFolder.status(), 0u);
  EXPECT_NE(onFolder.commit(), 0u);
  EXPECT_TRUE(fs::is_directory(folderAtPath));
  // onFolder is still alive here, so the failed commit() itself must have removed the new file.
  EXPECT_EQ(entriesIn(folder_), 1u);
}

// The new file's name says whose it is, also when the path's name is as long
// as a name may be.
TEST_F(ReplacingFileTest, TheNewFileIsNamedForItsProcess) {
  // For process 321 with start ticks 4567 this is ".321-4567.".
  const std::string owner = "." + std::to_string(currentProcessId()) + "-" +
                            std::to_string(processStartTicks(currentProcessId())) + ".";
  // A dot before 255 characters already makes 256, over the usual limit of 255 bytes for a file
  // name, so the long name has to be shortened. That is why only its first 10 characters are
  // compared below.
  for (const std::string& name : {std::string("orders.txt"), std::string(255, 'n')}) {
    SCOPED_TRACE(name.size());
    ReplacingFile file(folder_ / name);
    ASSERT_EQ(file.status(), 0u);
    ASSERT_EQ(entriesIn(folder_), 1u);
    const std::string temporary = fs::directory_iterator(folder_)->path().filename().string();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(temporary.rfind("." + name.substr(0, 10), 0), 0u) << temporary;
    EXPECT_NE(temporary.find(owner), std::string::npos) << temporary;
    ASSERT_EQ(file.write("x"), 0u);
    file.startWriteback();
    ASSERT_EQ(file.commit(), 0u);
    EXPECT_EQ(contentOf(folder_ / name), "x");
    // Empties the folder for the next round, which expects exactly one entry.
    fs::remove(folder_ / name);
  }
}

// What a process that ended before commit() left is removed; the new files
// of running processes, and everything else, stay.
TEST_F(ReplacingFileTest, RemoveAbandonedTakesOnlyTheFilesOfEndedProcesses) {
  // A real process that made a new file and died without a commit.
  const pid_t child = test::spawnChild([&] {
    ReplacingFile file(folder_ / "orders.txt");
    if (file.status() || file.write("half")) return 1;
    ::_exit(0);  // no destructor: the file stays as after a kill
  });
  ASSERT_EQ(test::waitChild(child), 0);
  ReplacingFile running(folder_ / "orders.txt");  // this process's: it runs
  ASSERT_EQ(running.status(), 0u);
  const std::string mine = "." + std::to_string(currentProcessId()) + "-" +
                           std::to_string(processStartTicks(currentProcessId())) + ".";
  // Matches on the process id alone, because the parent never read the child's start ticks.
  const std::string gone = "." + std::to_string(child) + "-";
  struct Kept {
    const char* name;
    bool directory;
  };
  // Names that are not new files, and a folder with a new file's name.
  const Kept others[] = {{"orders.txt", false},  {".orders.txt.abcdef", false}, {".orders.txt.x-1.abcdef", false},
                         {".1-1.abcdef", false}, {".orders.txt.1-1.abcdef", true}};
  for (const Kept& each : others) {
    if (each.directory) fs::create_directory(folder_ / each.name);
    else std::ofstream(folder_ / each.name) << "keep";
  }
  size_t left = 0;
  for (const auto& entry : fs::directory_iterator(folder_))
    if (entry.path().filename().string().find(gone) != std::string::npos) ++left;
  // Exactly one leftover exists beforehand, which is the one removeAbandoned must count.
  ASSERT_EQ(left, 1u);

  EXPECT_EQ(ReplacingFile::removeAbandoned(folder_), 1u);
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find(gone), std::string::npos) << entry.path();
  for (const Kept& each : others) EXPECT_TRUE(fs::exists(folder_ / each.name)) << each.name;
  bool runningKept = false;
  for (const auto& entry : fs::directory_iterator(folder_))
    runningKept |= entry.path().filename().string().find(mine) != std::string::npos;
  EXPECT_TRUE(runningKept);
  // That commit() still succeeds shows the clean-up left this process's new file usable.
  EXPECT_EQ(running.commit(), 0u);
  EXPECT_EQ(ReplacingFile::removeAbandoned(folder_ / "missing"), 0u);
}

}  // namespace
}  // namespace kvx::platform
