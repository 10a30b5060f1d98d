// The engine against peers that misbehave or die: an engine process killed
// with the device open, a sender killed while it holds the inbox's lock,
// and garbage in the inbox.
#include <csignal>
#include <sys/wait.h>

#include "kvx/ipc/local_mailbox.h"
#include "kvx/platform/named_mutex.h"
#include "ready_pipe.h"
#include "reader_test_support.h"

namespace kvx::reader::test {
namespace {

using namespace kvx::barcode;
using kvx::test::ProgramRun;

ProgramRun kvx(const std::string& arguments) { return kvx::test::runProgram(KVX_PROGRAM, arguments); }

// Builds the name of one of the inbox's system objects: "KVX_", the inbox name, then the suffix.
// Each char is widened on its own, which is right only for ASCII. The result has to match an
// existing object, because the caller opens it and does not create it.
std::u16string inboxObject(const char* suffix) {
  std::u16string name = u"KVX_";
  for (char c : inboxName(u"SCANNER1")) name += static_cast<char16_t>(c);
  for (const char* c = suffix; *c; ++c) name += static_cast<char16_t>(*c);
  return name;
}

using DeadPeerTest = ReaderEngineTest;

// SIGKILL gives the engine no chance to run a destructor, so whatever frees the device afterwards
// cannot depend on an orderly close.
TEST_F(DeadPeerTest, AKilledEngineProcessLeavesTheDeviceFreeAndClosed) {
  kvx::test::ReadyPipe opened;
  const pid_t engineProcess = kvx::test::spawnChild([&] {
    if (kvx::com::FAILED(kvx::com::CoInitializeEx(nullptr, kvx::com::COINIT_MULTITHREADED))) return 1;
    auto engine = openEngine(u"SCANNER1");
    if (!engine) return 2;
    opened.signal();
    // Keeps the device open until the parent kills this process.
    for (;;) ::pause();
  });
  // Without this wait the first scan could run before the child has opened the device.
  ASSERT_TRUE(opened.wait());
  const ProgramRun whileAlive = kvx("scan SCANNER1 alive");
  EXPECT_EQ(whileAlive.exitCode, 0) << whileAlive.output;

  ::kill(engineProcess, SIGKILL);
  // Reaping the child makes sure it is really gone before the next scan; a death by signal is
  // reported as 128 plus the signal number, here 137.
  EXPECT_EQ(kvx::test::waitChild(engineProcess), 128 + SIGKILL);

  const ProgramRun afterDeath = kvx("scan SCANNER1 orphan");
  // The scan must fail with the program's code 5 and not report success to a dead reader.
  EXPECT_EQ(afterDeath.exitCode, 5) << afterDeath.output;
  auto engine = createEngine();
  // A device still held by the dead process would answer kDeviceBusy.
  EXPECT_EQ(engine->Open(u"SCANNER1", kModeReadAhead), 0);
  ASSERT_EQ(sendLabel(u"SCANNER1", "reborn"), Outcome::Accepted);
  // "reborn" comes first, so "orphan" was not left behind for the new engine.
  EXPECT_EQ(readLabel(engine.get(), 0).bytes, "reborn");
}

TEST_F(DeadPeerTest, ASenderThatDiesHoldingTheInboxLockDoesNotStopTheEngine) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  const int child = kvx::test::runInChild([] {
    auto mutex = kvx::platform::NamedMutex::openExisting(inboxObject("_MTX"));
    if (!mutex) return 1;
    // The separate exit codes tell a lock that was not found (1) from one that could not be taken
    // (2).
    if (!mutex.object.wait(kvx::platform::kInfinite).acquired()) return 2;
    return 0;  // ends owning it
  });
  ASSERT_EQ(child, 0);
  // The sending program and the engine both have to get past the abandoned lock for this label to
  // arrive.
  const ProgramRun scanned = kvx("scan SCANNER1 survivor");
  EXPECT_EQ(scanned.exitCode, 0) << scanned.output;
  EXPECT_EQ(readLabel(engine.get(), 1000).bytes, "survivor");
}

TEST_F(DeadPeerTest, GarbageInTheInboxIsCountedAndSkipped) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  {
    // Opens the engine's own inbox as a second user, with the same request size and slot count, so
    // that raw bytes can be written without sendLabel's encoding.
    kvx_LocalMailbox inbox(inboxName(u"SCANNER1").c_str(), static_cast<int32_t>(channel::kMaxRequestSize),
                           channel::kInboxSlots);
    ASSERT_EQ(inbox.open(), kvx_IPC::Success);
    const std::string garbage = "not a request at all";
    ASSERT_EQ(inbox.write(garbage.data(), static_cast<int32_t>(garbage.size())), kvx_IPC::Success);
    auto forged = channel::encodeLabel(1, {symbology::kCode128, data_type::kText, channel::Source::Text, "forged"},
                                       "KVXSCAN.1.1");
    // Flipping one bit with XOR always changes the byte, whatever its value was; the rest of the
    // request stays well formed.
    forged[sizeof(channel::RequestHeader) - 1] ^= 0x40;  // a length that does not match
    ASSERT_EQ(inbox.write(forged.data(), static_cast<int32_t>(forged.size())), kvx_IPC::Success);
  }
  ASSERT_EQ(sendLabel(u"SCANNER1", "good"), Outcome::Accepted);
  // Both bad messages lie ahead of "good" in the inbox, so reading it first shows they were passed
  // over without blocking what follows.
  EXPECT_EQ(readLabel(engine.get(), 0).bytes, "good");
  EXPECT_EQ(readLabel(engine.get(), 0).hr, engineCode(codes::kTimedOut));
  // One for the plain text and one for the forged request.
  EXPECT_EQ(deviceStatus(u"SCANNER1").malformed, 2u);
}

}  // namespace
}  // namespace kvx::reader::test
