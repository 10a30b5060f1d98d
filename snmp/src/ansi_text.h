// The device's ANSI code page, for community names and octet strings shown
// as text.
#pragma once

#include <string>
#include <string_view>

namespace kvx::snmp {

std::u16string ansiToUtf16(std::string_view bytes);
std::string utf16ToAnsi(std::u16string_view text);

}  // namespace kvx::snmp
