// The device's ANSI and OEM code pages, chosen in the registry.
#include <string>

#include "kvx/platform/debug_output.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"

namespace kvx::platform {

namespace {

// The page number stored as a decimal string value, or 0 when it is absent
// or not a number.
uint32_t configuredPage(const char16_t* valueName) {
  HKEY key = nullptr;
  if (regOpenKey(HKEY_LOCAL_MACHINE, kCodePageKey, &key) != 0) return 0;
  char16_t text[16] = {};
  uint32_t size = sizeof text - sizeof(char16_t);  // keeps room for a terminator
  uint32_t type = 0;
  uint32_t result = regQueryValue(key, valueName, &type, text, &size);
  regCloseKey(key);
  if (result != 0 || (type != REG_SZ && type != REG_EXPAND_SZ)) return 0;
  uint32_t number = 0;
  size_t length = size / sizeof(char16_t);
  size_t digits = 0;
  for (size_t i = 0; i < length && text[i]; ++i, ++digits) {
    if (text[i] < u'0' || text[i] > u'9' || number > 100000) return 0;
    number = number * 10 + static_cast<uint32_t>(text[i] - u'0');
  }
  return digits ? number : 0;
}

// The configured page, or the default when none is set or the configured
// one is not available (which the debug output tells). The defaults are
// built in, so they are always found.
const CodePage& loadPage(const char16_t* valueName, uint32_t fallback) {
  uint32_t number = configuredPage(valueName);
  const CodePage* page = number ? CodePage::find(number) : nullptr;
  if (number && !page) debugOutputf("Code page %u is not available; using %u\n", number, fallback);
  if (!page) page = CodePage::find(fallback);
  return *page;
}

}  // namespace

const CodePage& CodePage::ansi() {
  static const CodePage& page = loadPage(u"ACP", kDefaultAnsiCodePage);
  return page;
}

const CodePage& CodePage::oem() {
  static const CodePage& page = loadPage(u"OEMCP", kDefaultOemCodePage);
  return page;
}

}  // namespace kvx::platform
