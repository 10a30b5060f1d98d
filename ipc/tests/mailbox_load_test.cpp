// Several writer processes against one reader, with real processes.
//
// Every message names its writer and sequence number, carries a checksum,
// and has a length and payload that follow from those two numbers, so the
// reader can check each message byte for byte, and that each writer's
// messages arrive once and in order.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "kvx/platform/clock.h"
#include "mailbox_test_support.h"

namespace kvx::ipc::test {
namespace {

constexpr int32_t kMaxMsgSize = 256;
constexpr int32_t kMaxMsgs = 32;
constexpr size_t kHeaderBytes = 9;  // writer, sequence, checksum
constexpr uint32_t kReadTimeoutMs = 20000;

uint32_t checksum(const uint8_t* bytes, size_t length) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

void putWord(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

uint32_t word(const std::string& in, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(in[at + i])} << (8 * i);
  return value;
}

// The message `sequence` of `writer`: its length and payload come from a
// generator seeded by both.
std::string messageOf(uint8_t writer, uint32_t sequence) {
  uint64_t state = (uint64_t{writer} << 32 | sequence) * 0x9E3779B97F4A7C15ull + 1;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const size_t length = kHeaderBytes + next() % (kMaxMsgSize - kHeaderBytes + 1);
  std::string message(length, '\0');
  message[0] = static_cast<char>(writer);
  putWord(message, 1, sequence);
  for (size_t i = kHeaderBytes; i < length; ++i) message[i] = static_cast<char>(next());
  const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
  putWord(message, 5, checksum(bytes, 5) ^ checksum(bytes + kHeaderBytes, length - kHeaderBytes));
  return message;
}

// Sends `count` messages (forever when 0), retrying while the mailbox is
// full. Runs in the writer's own process.
int runWriter(const char* mailbox, uint8_t writer, uint32_t count) {
  kvx_LocalMailbox box(mailbox, kMaxMsgSize, kMaxMsgs);
  if (box.open() != kvx_IPC::Success) return 1;
  for (uint32_t sequence = 0; count == 0 || sequence < count; ++sequence) {
    const std::string message = messageOf(writer, sequence);
    for (;;) {
      kvx_IPC::Status status = writeText(box, message);
      if (status == kvx_IPC::Success) break;
      if (status != kvx_IPC::Full) return 2;
      kvx::platform::sleepMilliseconds(0);
    }
  }
  box.close();
  return 0;
}

// The reader's bookkeeping: the next sequence number due from each writer.
class Ledger {
public:
  // Checks one received message; a text describing the first fault, or
  // empty when it is the one due.
  std::string take(const std::string& message) {
    if (message.size() < kHeaderBytes) return "short message of " + std::to_string(message.size()) + " bytes";
    const auto writer = static_cast<uint8_t>(message[0]);
    const uint32_t sequence = word(message, 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
    if (word(message, 5) != (checksum(bytes, 5) ^ checksum(bytes + kHeaderBytes, message.size() - kHeaderBytes)))
      return "bad checksum from writer " + std::to_string(writer);
    uint32_t& due = next_[writer];
    if (sequence != due)
      return "writer " + std::to_string(writer) + " sent " + std::to_string(sequence) + ", due " + std::to_string(due);
    if (message != messageOf(writer, sequence)) return "message differs from what was sent";
    ++due;
    return {};
  }

  uint32_t received(uint8_t writer) const {
    auto found = next_.find(writer);
    return found == next_.end() ? 0 : found->second;
  }

private:
  std::map<uint8_t, uint32_t> next_;
};

class MailboxLoadTest : public MailboxTest {
protected:
  void TearDown() override {
    for (pid_t pid : children_) {
      ::kill(pid, SIGKILL);
      kvx::test::waitChild(pid);
    }
  }

  pid_t startWriter(uint8_t writer, uint32_t count) {
    pid_t pid = kvx::test::spawnChild([=] { return runWriter("Load", writer, count); });
    children_.push_back(pid);
    return pid;
  }

  int finish(pid_t pid) {
    std::erase(children_, pid);
    return kvx::test::waitChild(pid);
  }

  // Reads one message and checks it; false (with a test failure) when none
  // came or it is not the one due.
  bool receive(kvx_LocalMailbox& owner, Ledger& ledger) {
    std::string message = readText(owner, kMaxMsgSize, kReadTimeoutMs);
    std::string fault = ledger.take(message);
    EXPECT_EQ(fault, "") << "after " << messages_ << " messages; got " << message.substr(0, 12);
    ++messages_;
    return fault.empty();
  }

  std::vector<pid_t> children_;
  uint64_t messages_ = 0;
};

TEST_F(MailboxLoadTest, FourWritersOneReader) {
  constexpr uint32_t kPerWriter = 100000;
  kvx_LocalMailbox owner("Load", kMaxMsgSize, kMaxMsgs);
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  std::vector<pid_t> writers;
  for (uint8_t writer = 0; writer < 4; ++writer) writers.push_back(startWriter(writer, kPerWriter));

  Ledger ledger;
  for (uint32_t i = 0; i < 4 * kPerWriter; ++i)
    if (!receive(owner, ledger)) return;
  for (pid_t pid : writers) EXPECT_EQ(finish(pid), 0);
  for (uint8_t writer = 0; writer < 4; ++writer) EXPECT_EQ(ledger.received(writer), kPerWriter);
  EXPECT_EQ(readText(owner), "<status 6>");  // nothing more: TimedOut
}

// Writers killed at arbitrary moments, possibly holding the mutex or half
// way through a message, while others go on: every message the survivors
// sent arrives, and what arrived from the killed ones is a gap-free,
// intact prefix of what they sent.
TEST_F(MailboxLoadTest, WritersKilledMidRun) {
  constexpr uint32_t kPerSteadyWriter = 30000;
  constexpr uint8_t kSteadyWriters = 3;
  constexpr uint8_t kVictims = 5;
  kvx_LocalMailbox owner("Load", kMaxMsgSize, kMaxMsgs);
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  std::vector<pid_t> steady;
  for (uint8_t writer = 0; writer < kSteadyWriters; ++writer) steady.push_back(startWriter(writer, kPerSteadyWriter));

  Ledger ledger;
  auto steadyReceived = [&] {
    uint32_t sum = 0;
    for (uint8_t writer = 0; writer < kSteadyWriters; ++writer) sum += ledger.received(writer);
    return sum;
  };
  // Victims one after another, each killed once 2000 of its messages are in.
  for (uint8_t victim = kSteadyWriters; victim < kSteadyWriters + kVictims; ++victim) {
    pid_t pid = startWriter(victim, 0);
    while (ledger.received(victim) < 2000)
      if (!receive(owner, ledger)) return;
    ::kill(pid, SIGKILL);
    EXPECT_EQ(finish(pid), 128 + SIGKILL);
  }
  while (steadyReceived() < kSteadyWriters * kPerSteadyWriter)
    if (!receive(owner, ledger)) return;
  for (pid_t pid : steady) EXPECT_EQ(finish(pid), 0);

  // Whatever the victims left in the ring continues their sequences.
  while (owner.getMsgCount() > 0)
    if (!receive(owner, ledger)) return;
  for (uint8_t writer = 0; writer < kSteadyWriters; ++writer) EXPECT_EQ(ledger.received(writer), kPerSteadyWriter);

  // And the mailbox still works.
  kvx_LocalMailbox writer("Load", kMaxMsgSize, kMaxMsgs);
  ASSERT_EQ(writer.open(), kvx_IPC::Success);
  ASSERT_EQ(writeText(writer, "still here"), kvx_IPC::Success);
  EXPECT_EQ(readText(owner), "still here");
}

}  // namespace
}  // namespace kvx::ipc::test
