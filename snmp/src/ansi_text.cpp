#include "ansi_text.h"

#include "kvx/platform/text.h"

namespace kvx::snmp {

namespace {
const kvx::platform::CodePage& ansiPage() {
  static const kvx::platform::CodePage* page = kvx::platform::CodePage::find(kvx::platform::kDefaultAnsiCodePage);
  return *page;
}
}  // namespace

std::u16string ansiToUtf16(std::string_view bytes) { return ansiPage().decode(bytes); }
std::string utf16ToAnsi(std::u16string_view text) { return ansiPage().encode(text); }

}  // namespace kvx::snmp
