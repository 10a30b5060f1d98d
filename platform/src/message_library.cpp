// Message libraries: loading one and finding a code in its table, and the
// platform's own table, compiled into this library from messages/platform.mc.
#include <algorithm>

#include "kvx/platform/message_format.h"

extern "C" const kvx::platform::MessageTable* kvx_platform_message_table();

namespace kvx::platform {
namespace {

// A table that is not what the compiler writes would make the binary search
// answer wrongly, so it is refused whole.
bool tableIsSound(const MessageTable* table, std::string* why) {
  if (!table) {
    *why = "the table is missing";
    return false;
  }
  if (table->layout != kMessageTableLayout) {
    *why = "the table has layout " + std::to_string(table->layout) + ", not " + std::to_string(kMessageTableLayout);
    return false;
  }
  if (table->count > 0 && !table->entries) {
    *why = "the table has no entries";
    return false;
  }
  for (uint32_t i = 0; i < table->count; ++i) {
    if (!table->entries[i].text || (i > 0 && table->entries[i - 1].code >= table->entries[i].code)) {
      *why = "the table is not sorted by code";
      return false;
    }
  }
  return true;
}

}  // namespace

MessageLibrary MessageLibrary::load(const std::filesystem::path& path, std::string* error) {
  std::string why;
  MessageLibrary result;
  result.library_ = DynamicLibrary::load(path, &why);
  if (result.library_) {
    auto* function = result.library_.function<MessageTableFunction>(kMessageTableSymbol);
    if (!function) {
      why = std::string("it exports no ") + kMessageTableSymbol;
    } else if (const MessageTable* table = function(); tableIsSound(table, &why)) {
      result.table_ = table;
      return result;
    }
    result.library_.close();
  }
  if (error) *error = path.string() + ": " + why;
  return MessageLibrary();
}

std::optional<std::u16string_view> MessageLibrary::find(uint32_t code) const {
  if (!table_) return std::nullopt;
  return findMessage(*table_, code);
}

std::optional<std::u16string_view> findMessage(const MessageTable& table, uint32_t code) {
  const MessageTableEntry* begin = table.entries;
  const MessageTableEntry* end = table.entries + table.count;
  const MessageTableEntry* found =
      std::lower_bound(begin, end, code, [](const MessageTableEntry& entry, uint32_t c) { return entry.code < c; });
  if (found == end || found->code != code) return std::nullopt;
  return std::u16string_view(found->text, found->length);
}

std::optional<std::u16string_view> platformMessage(uint32_t code) {
  return findMessage(*kvx_platform_message_table(), code);
}

}  // namespace kvx::platform
