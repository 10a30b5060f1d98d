// Fuzzes the mailbox's message ring, whose header and bytes any process of
// the device can write. Whatever the bytes, no operation may read or write
// outside the section, and the ring must recover its footing.
//
// The first input byte picks one of two drives:
//   - the ring alone over a heap buffer of exactly the section's size, so
//     the address sanitizer sees every byte outside it: the input fills
//     the buffer, then drives reads, writes, rebuilds and emptying;
//   - a real mailbox: the input is scribbled over its shared section, as
//     another process could, and then drives the mailbox's own reads and
//     writes, which may raise only the codes of a broken ring, a short
//     buffer or a message too long. Bytes past the section's end in its
//     last page must stay untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

#include "kvx/ipc/local_mailbox.h"
#include "kvx/ipc/mailbox_codes.h"
#include "kvx/platform/instance.h"
#include "kvx/platform/shared_section.h"
#include "kvx/platform/status_exception.h"
#include "msg_buffer.h"

namespace {

using kvx::ipc::MsgBuffer;
using kvx::ipc::RingResult;

// Hands out the input's bytes; zeros once it runs dry.
class Input {
public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Up to `count` bytes copied into `out`; the rest of `out` is left alone.
  void fill(std::byte* out, size_t count) {
    size_t n = std::min(count, size_ - std::min(at_, size_));
    std::memcpy(out, data_ + at_, n);
    at_ += n;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

[[noreturn]] void fault() { std::abort(); }

// Takes every message; after a successful rebuild none may be broken.
void drain(MsgBuffer& ring, bool mustBeSound) {
  std::vector<char> buffer(4096);
  for (int i = 0; i < 10000; ++i) {
    int32_t bytesRead = 0, remaining = 0;
    RingResult result = ring.readMsg(buffer.data(), static_cast<int32_t>(buffer.size()), bytesRead, remaining);
    if (result == RingResult::Empty) return;
    if (result == RingResult::Broken) {
      if (mustBeSound) fault();
      return;
    }
  }
}

// A ring that was just emptied works like a new one.
void checkFresh(MsgBuffer& ring, size_t sectionSize) {
  if (sectionSize <= kvx::ipc::kSectionOverhead + kvx::ipc::kLengthFieldSize) return;
  const char message[] = "fresh";
  const int32_t length = static_cast<int32_t>(
      std::min<size_t>(sizeof message - 1, sectionSize - kvx::ipc::kSectionOverhead - kvx::ipc::kLengthFieldSize));
  RingResult written = ring.writeMsg(message, length);
  if (written == RingResult::Closed) return;
  if (written != RingResult::Success) fault();
  char buffer[8];
  int32_t bytesRead = 0, remaining = 0;
  if (ring.readMsg(buffer, sizeof buffer, bytesRead, remaining) != RingResult::Success) fault();
  if (bytesRead != length || std::memcmp(buffer, message, static_cast<size_t>(length)) != 0 || remaining != 0) fault();
}

void driveRing(Input& input) {
  const size_t sectionSize = 20 + input.byte() + (input.byte() & 1) * 256;
  std::vector<std::byte> section(sectionSize);
  input.fill(section.data(), sectionSize);
  MsgBuffer ring(section);
  while (!input.empty()) {
    switch (input.byte() % 6) {
      case 0: {
        std::vector<char> buffer(1 + input.byte());
        int32_t bytesRead = 0, remaining = 0;
        ring.readMsg(buffer.data(), static_cast<int32_t>(buffer.size()), bytesRead, remaining);
        if (bytesRead < 0 || static_cast<size_t>(bytesRead) > buffer.size()) fault();
        break;
      }
      case 1: {
        std::vector<char> message(1 + input.byte(), 'w');
        ring.writeMsg(message.data(), static_cast<int32_t>(message.size()));
        break;
      }
      case 2:
        if (ring.recover()) drain(ring, true);
        break;
      case 3:
        ring.empty();
        checkFresh(ring, sectionSize);
        break;
      case 4: section[input.byte() % sectionSize] = std::byte{input.byte()}; break;
      case 5: ring.markClosed(); break;
    }
  }
}

// ---- The real mailbox ---------------------------------------------------------

struct Mailbox {
  std::filesystem::path home;
  kvx_LocalMailbox* owner = nullptr;
  kvx_LocalMailbox* writer = nullptr;
  kvx::platform::SharedSection view;  // as another process holds it

  Mailbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvx-fuzz-XXXXXX").string();
    home = mkdtemp(pattern.data());
    setenv("KVX_HOME", home.c_str(), 1);
    kvx::platform::resetInstanceForTesting();
    owner = new kvx_LocalMailbox("Fuzz", 16, 4);
    writer = new kvx_LocalMailbox("Fuzz", 16, 4);
    if (owner->create() != kvx_IPC::Success || writer->open() != kvx_IPC::Success) fault();
    view = kvx::platform::SharedSection::openExisting(u"KVX_Fuzz").object;
    if (!view) fault();
  }
};

Mailbox& mailbox() {
  static Mailbox* instance = new Mailbox;  // lives for the whole run
  return *instance;
}

template <class Call>
void expectOnlyRingFaults(Call&& call) {
  namespace codes = kvx::status::mailbox;
  try {
    call();
  } catch (const kvx::StatusException& failure) {
    if (failure.code() != codes::kRingFailure && failure.code() != codes::kBufferTooSmall &&
        failure.code() != codes::kTooBig)
      fault();
  }
}

void driveMailbox(Input& input) {
  Mailbox& box = mailbox();
  auto* bytes = static_cast<std::byte*>(box.view.data());
  const size_t size = box.view.size();
  input.fill(bytes, size);
  // The rest of the section's last page is outside the section.
  const size_t pageEnd = (size + 4095) / 4096 * 4096;
  while (!input.empty()) {
    switch (input.byte() % 4) {
      case 0: {
        std::vector<char> buffer(1 + input.byte() % 80);
        int32_t bytesRead = -1;
        expectOnlyRingFaults([&] {
          box.owner->read(buffer.data(), static_cast<int32_t>(buffer.size()), &bytesRead, 0);
        });
        if (bytesRead < -1 || bytesRead > static_cast<int32_t>(buffer.size())) fault();
        break;
      }
      case 1: {
        std::vector<char> message(1 + input.byte() % 70, 'm');
        expectOnlyRingFaults([&] { box.writer->write(message.data(), static_cast<int32_t>(message.size())); });
        break;
      }
      case 2: bytes[input.byte() % size] = std::byte{input.byte()}; break;
      case 3: expectOnlyRingFaults([&] { box.owner->getMsgCount(); }); break;
    }
    for (size_t i = size; i < pageEnd; ++i)
      if (bytes[i] != std::byte{0}) fault();
  }
  // Leave the closed flag down for the next input.
  bytes[24] = std::byte{0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  if (input.byte() & 1)
    driveMailbox(input);
  else
    driveRing(input);
  return 0;
}
