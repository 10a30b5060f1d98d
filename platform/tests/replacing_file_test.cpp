#include "kvx/platform/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kvx/platform/platform_error.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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

  test::TestInstance instance_;
  fs::path folder_;
};

TEST_F(ReplacingFileTest, ThePathChangesOnlyAtCommitAndThenHoldsAnOwnerOnlyFile) {
  const fs::path path = folder_ / "export.reg";
  std::ofstream(path) << "old";
  fs::permissions(path, fs::perms(0644));
  const mode_t oldMask = ::umask(0);  // whatever the mask, the file is the owner's only
  ReplacingFile file(path);
  ::umask(oldMask);
  ASSERT_EQ(file.status(), 0u);
  ASSERT_EQ(file.write("new "), 0u);
  ASSERT_EQ(file.write("text"), 0u);
  EXPECT_EQ(contentOf(path), "old");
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
  EXPECT_TRUE(S_ISREG(modeOf(link)));
  EXPECT_EQ(contentOf(link), "export");
}

TEST_F(ReplacingFileTest, WithoutCommitNothingChangesAndNothingIsLeft) {
  const fs::path path = folder_ / "export.reg";
  std::ofstream(path) << "old";
  {
    ReplacingFile file(path);
    ASSERT_EQ(file.write("half"), 0u);
  }
  EXPECT_EQ(contentOf(path), "old");
  EXPECT_EQ(entriesIn(folder_), 1u);

  ReplacingFile moved(folder_ / "other.reg");
  ReplacingFile taker = std::move(moved);
  ASSERT_EQ(taker.write("x"), 0u);
  taker.abandon();
  taker.abandon();
  EXPECT_EQ(entriesIn(folder_), 1u);
}

TEST_F(ReplacingFileTest, FailuresAreReportedAndChangeNothing) {
  ReplacingFile missingFolder(folder_ / "missing" / "export.reg");
  EXPECT_EQ(missingFolder.status(), error::kFileNotFound);
  EXPECT_EQ(missingFolder.write("x"), error::kFileNotFound);
  EXPECT_EQ(missingFolder.commit(), error::kFileNotFound);

  // A folder at the path cannot be replaced by a file.
  const fs::path folderAtPath = folder_ / "taken";
  fs::create_directory(folderAtPath);
  ReplacingFile onFolder(folderAtPath);
  ASSERT_EQ(onFolder.status(), 0u);
  EXPECT_NE(onFolder.commit(), 0u);
  EXPECT_TRUE(fs::is_directory(folderAtPath));
  EXPECT_EQ(entriesIn(folder_), 1u);
}

}  // namespace
}  // namespace kvx::platform
