// kvx props, run as the real program with the offscreen platform: it shows
// the frame of a registered object (saved as a picture and closed), and
// names what it cannot create.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "run_program.h"
#include "test_instance.h"

namespace {

class PropsCommand : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const kvx::test::ProgramRun registered = kvx::test::runProgram(KVX_REGSVR_PROGRAM, "'" FMTENGINE_PATH "'");
    ASSERT_EQ(registered.exitCode, 0) << registered.output;
  }
  kvx::test::TestInstance instance_;
};

TEST_F(PropsCommand, ShowsTheFrameOfAnObjectByProgId) {
  const std::filesystem::path picture = instance_.home() / "frame.png";
  const kvx::test::ProgramRun run =
      kvx::test::runProgram(KVX_PROGRAM, "props Velmora.PicFormat --screenshot '" + picture.string() + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::ifstream file(picture, std::ios::binary);
  char signature[8] = {};
  file.read(signature, 8);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

TEST_F(PropsCommand, NamesAClassThatIsNotRegistered) {
  const kvx::test::ProgramRun run = kvx::test::runProgram(KVX_PROGRAM, "props Velmora.NoSuchThing");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output.rfind("kvx: props: Velmora.NoSuchThing: no such class is registered (0x", 0), 0u) << run.output;
}

// Usage errors end the way every kvx command's do; the message names what
// is missing.
TEST_F(PropsCommand, WithoutAProgIdIsAUsageError) {
  const kvx::test::ProgramRun run = kvx::test::runProgram(KVX_PROGRAM, "props");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.exitCode, 1);
  EXPECT_NE(run.output.find("PROGID"), std::string::npos) << run.output;
}

}  // namespace
