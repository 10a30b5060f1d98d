// The layout of a compiled message table, shared by the code the message
// compiler (kvx-mc) writes and by the formatting that reads it.
//
// A message library exports one C function, kMessageTableSymbol, that returns
// its table. The entries are sorted by code with no code twice; each text is
// UTF-16 in the syntax of message_text.h, `length` units long, followed by a
// terminator. `layout` is kMessageTableLayout; a loader refuses tables of any
// other layout and tables that are not sorted.
#pragma once

#include <cstdint>

namespace kvx::platform {

struct MessageTableEntry {
  uint32_t code;
  uint32_t length;
  const char16_t* text;
};

struct MessageTable {
  uint32_t layout;
  uint32_t count;
  const MessageTableEntry* entries;
};

inline constexpr uint32_t kMessageTableLayout = 1;
inline constexpr const char* kMessageTableSymbol = "kvx_message_table";
using MessageTableFunction = const MessageTable*();

}  // namespace kvx::platform
