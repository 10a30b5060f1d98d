#include "kvx/platform/case_mapping.h"

#include <cctype>
#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace kvx::platform {

namespace {

// Both tables are built once: looking a unit up is then a plain index, and
// the C library's locale machinery is touched only on first use.
struct CaseTables {
  char16_t lower[0x10000];
  char16_t upper[0x10000];

  CaseTables() {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    for (uint32_t unit = 0; unit < 0x10000; ++unit) {
      lower[unit] = upper[unit] = static_cast<char16_t>(unit);
      if (unit >= 0xD800 && unit <= 0xDFFF) continue;
      if (utf8) {
        lower[unit] = narrow(unit, towlower_l(static_cast<wint_t>(unit), utf8));
        upper[unit] = narrow(unit, towupper_l(static_cast<wint_t>(unit), utf8));
      } else if (unit < 0x80) {
        lower[unit] = static_cast<char16_t>(std::tolower(static_cast<int>(unit)));
        upper[unit] = static_cast<char16_t>(std::toupper(static_cast<int>(unit)));
      }
    }
    if (utf8) freelocale(utf8);
  }

  // A partner outside the 16-bit range cannot stand in one unit.
  static char16_t narrow(uint32_t unit, wint_t mapped) {
    return mapped > 0xFFFF ? static_cast<char16_t>(unit) : static_cast<char16_t>(mapped);
  }
};

const CaseTables& tables() {
  static const CaseTables instance;
  return instance;
}

}  // namespace

char16_t toLowerCase(char16_t unit) { return tables().lower[unit]; }
char16_t toUpperCase(char16_t unit) { return tables().upper[unit]; }

}  // namespace kvx::platform
