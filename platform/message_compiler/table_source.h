// The C++ source of a compiled message table (kvx/platform/message_table.h):
// a sorted constexpr array of the messages and one extern "C" function
// `symbol` returning the table, exported from its library when `exported`.
#pragma once

#include <string>
#include <string_view>

#include "message_file.h"

namespace kvx::platform::msgc {

[[nodiscard]] std::string tableSource(const MessageFile& file, std::string_view symbol, bool exported,
                                      std::string_view origin);

}  // namespace kvx::platform::msgc
