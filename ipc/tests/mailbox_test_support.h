// Helpers for the mailbox tests: a fresh device instance per test, the
// code a call raises, and a view of a mailbox's section opened by name the
// way any other process of the device could open it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "kvx/ipc/local_mailbox.h"
#include "kvx/platform/shared_section.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/text.h"
#include "test_instance.h"

namespace kvx::ipc::test {

class MailboxTest : public ::testing::Test {
protected:
  kvx::test::TestInstance instance_;
};

// The code `call` raised, or 0 when it returned.
template <class Call>
uint32_t raisedCode(Call&& call) {
  try {
    call();
  } catch (const kvx::StatusException& failure) {
    return failure.code();
  }
  return 0;
}

// What `call` raised, or nothing when it returned.
template <class Call>
std::optional<kvx::StatusException> raisedException(Call&& call) {
  try {
    call();
  } catch (const kvx::StatusException& failure) {
    return failure;
  }
  return std::nullopt;
}

// Offsets of the section's header fields, as other processes rely on them.
namespace at {
inline constexpr size_t kReadOffset = 0;
inline constexpr size_t kWriteOffset = 4;
inline constexpr size_t kUsed = 8;
inline constexpr size_t kFree = 12;
inline constexpr size_t kSize = 16;
inline constexpr size_t kCount = 20;
inline constexpr size_t kClosed = 24;
inline constexpr size_t kData = 25;
}  // namespace at

// The section of the mailbox `name` (ASCII), held for as long as the view
// lives.
class SectionView {
public:
  explicit SectionView(std::string_view name) {
    std::u16string objectName = u"KVX_" + kvx::platform::CodePage::oem().decode(name);
    auto opened = kvx::platform::SharedSection::openExisting(objectName);
    error_ = opened.error;
    section_ = std::move(opened.object);
  }

  bool ok() const { return error_ == 0; }
  size_t size() const { return section_.size(); }
  std::byte* bytes() const { return static_cast<std::byte*>(section_.data()); }

  int32_t field(size_t offset) const {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes()) + offset;
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
  }
  void setField(size_t offset, int32_t value) {
    auto* p = reinterpret_cast<uint8_t*>(bytes()) + offset;
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  uint8_t byte(size_t offset) const { return std::to_integer<uint8_t>(bytes()[offset]); }
  void setByte(size_t offset, uint8_t value) { bytes()[offset] = std::byte{value}; }

  // The header of an empty, sound ring over the whole data area.
  void expectEmptyRing() const {
    const int32_t dataSize = static_cast<int32_t>(size() - 28);
    EXPECT_EQ(field(at::kReadOffset), 0);
    EXPECT_EQ(field(at::kWriteOffset), 0);
    EXPECT_EQ(field(at::kUsed), 0);
    EXPECT_EQ(field(at::kFree), dataSize);
    EXPECT_EQ(field(at::kSize), dataSize);
    EXPECT_EQ(field(at::kCount), 0);
  }

private:
  kvx::platform::SharedSection section_;
  uint32_t error_ = 0;
};

inline std::string readText(kvx_LocalMailbox& owner, int32_t bufferLength = 2048, uint32_t timeout = 0) {
  std::string buffer(static_cast<size_t>(bufferLength), '\0');
  int32_t bytesRead = -1;
  kvx_IPC::Status status = owner.read(buffer.data(), bufferLength, &bytesRead, timeout);
  if (status != kvx_IPC::Success) return "<status " + std::to_string(status) + ">";
  buffer.resize(static_cast<size_t>(bytesRead));
  return buffer;
}

inline kvx_IPC::Status writeText(kvx_LocalMailbox& mailbox, std::string_view text) {
  return mailbox.write(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace kvx::ipc::test
