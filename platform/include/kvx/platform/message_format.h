// Status codes turned into text: message libraries made by the message
// compiler (kvx-mc, kvx_add_message_library in CMake), the platform's own
// messages for its error numbers, and the formatting of a message's inserts.
//
// Formatting follows the syntax of message_text.h. Insert values come either
// from an array of pointer-sized values (a string insert is a pointer to a
// zero-terminated string, a number or character insert the value itself) or
// from a va_list, read in insert-number order with the types the message's
// formats give (a number the message never uses is read as a pointer). A
// null string pointer shows as nothing. With no values at all
// (MessageInserts::none) every insert is copied as written ("%1"), so a
// message with inserts stays readable.
//
// The output goes into a caller's buffer of a given number of UTF-16 units:
// at most that number - 1 characters, always followed by a terminator inside
// the buffer; a longer text is cut, and the result says so.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "kvx/platform/dynamic_library.h"
#include "kvx/platform/export.h"
#include "kvx/platform/message_table.h"

namespace kvx::platform {

// A loaded message library. Move-only; the library stays loaded while the
// object lives.
class KVX_EXPORT MessageLibrary {
public:
  // Loads the library at `path` and checks its table (layout, order). On
  // failure the result is empty and `*error` (when given) says why.
  static MessageLibrary load(const std::filesystem::path& path, std::string* error = nullptr);

  MessageLibrary() = default;
  MessageLibrary(MessageLibrary&& other) noexcept
      : library_(std::move(other.library_)), table_(std::exchange(other.table_, nullptr)) {}
  MessageLibrary& operator=(MessageLibrary&& other) noexcept {
    library_ = std::move(other.library_);
    table_ = std::exchange(other.table_, nullptr);
    return *this;
  }

  // The text of `code`, not yet formatted; nothing when the table lacks it.
  [[nodiscard]] std::optional<std::u16string_view> find(uint32_t code) const;
  [[nodiscard]] const MessageTable* table() const { return table_; }

  explicit operator bool() const { return table_ != nullptr; }

private:
  DynamicLibrary library_;
  const MessageTable* table_ = nullptr;
};

// The text of `code` in `table` (sorted by code), nothing when it lacks it.
[[nodiscard]] KVX_EXPORT std::optional<std::u16string_view> findMessage(const MessageTable& table, uint32_t code);

// The platform's own message for one of its error numbers (platform_error.h).
[[nodiscard]] KVX_EXPORT std::optional<std::u16string_view> platformMessage(uint32_t code);

class MessageInserts {
public:
  static constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

  // No values: inserts are copied as written.
  static MessageInserts none() { return {}; }
  // `values` holds `count` values; inserts past them are copied as written.
  // kUnbounded: the caller promises as many as the message's highest insert
  // (the contract of the exported C interfaces, which pass no count).
  static MessageInserts fromArray(const uintptr_t* values, size_t count = kUnbounded) {
    MessageInserts inserts;
    inserts.array_ = values;
    inserts.count_ = values ? count : 0;
    return inserts;
  }
  // The values of a variable-argument call; the list itself is not consumed
  // (the formatting reads a copy).
  static MessageInserts fromVaList(va_list* arguments) {
    MessageInserts inserts;
    inserts.list_ = arguments;
    return inserts;
  }

  const uintptr_t* array() const { return array_; }
  size_t count() const { return count_; }
  va_list* list() const { return list_; }

private:
  const uintptr_t* array_ = nullptr;
  size_t count_ = 0;
  va_list* list_ = nullptr;
};

struct FormattedText {
  size_t length = 0;       // characters written before the terminator
  bool truncated = false;  // the text did not fit and was cut
};

// Formats `text` into `out` (nothing at all when `out` is empty).
KVX_EXPORT FormattedText formatMessageText(std::u16string_view text, const MessageInserts& inserts,
                                           std::span<char16_t> out);

// The message of `code` from `library` (when given and loaded), else from
// the platform's own messages, formatted into `out`; nothing when neither
// has a text for it (and `out` is then left as it was).
[[nodiscard]] KVX_EXPORT std::optional<FormattedText> formatMessage(const MessageLibrary* library, uint32_t code,
                                                                    const MessageInserts& inserts,
                                                                    std::span<char16_t> out);

}  // namespace kvx::platform
