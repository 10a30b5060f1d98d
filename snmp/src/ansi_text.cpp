/*
 * Both conversions use the platform's ANSI code page: decode gives UTF-16, encode gives bytes.
 */
#include "ansi_text.h"

#include "kvx/platform/text.h"

namespace kvx::snmp {

std::u16string ansiToUtf16(std::string_view bytes) { return kvx::platform::CodePage::ansi().decode(bytes); }
std::string utf16ToAnsi(std::u16string_view text) { return kvx::platform::CodePage::ansi().encode(text); }

}  // namespace kvx::snmp
