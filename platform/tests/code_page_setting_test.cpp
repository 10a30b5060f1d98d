// The ANSI and OEM pages come from the registry once per process, so each
// case runs in a child process of its own.
#include <gtest/gtest.h>

#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

void setPage(const char16_t* name, std::u16string_view text, uint32_t type = REG_SZ) {
  HKEY key = nullptr;
  ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, kCodePageKey, &key), 0u);
  std::u16string stored(text);
  ASSERT_EQ(regSetValue(key, name, type, stored.c_str(), static_cast<uint32_t>((stored.size() + 1) * 2)), 0u);
  regCloseKey(key);
}

TEST(CodePageSetting, PagesComeFromTheRegistryWithDefaultsForAbsentOrUnknownPages) {
  struct Case {
    const char* label;
    std::u16string acp;  // empty: not set
    std::u16string oemcp;
    uint32_t type;
    uint32_t expectedAnsi;
    uint32_t expectedOem;
  } cases[] = {
      {"absent", u"", u"", REG_SZ, 1252, 437},
      {"configured", u"1250", u"850", REG_SZ, 1250, 850},
      {"unknown page", u"99999", u"65001", REG_SZ, 1252, 437},  // 65001 is not single-byte
      {"not a number", u"12x", u"", REG_SZ, 1252, 437},
      {"wrong type", u"1250", u"850", REG_BINARY, 1252, 437},
  };
  for (const Case& c : cases) {
    test::TestInstance instance;
    if (!c.acp.empty()) setPage(u"ACP", c.acp, c.type);
    if (!c.oemcp.empty()) setPage(u"OEMCP", c.oemcp, c.type);
    uint32_t ansi = c.expectedAnsi, oem = c.expectedOem;
    int status = test::runInChild([ansi, oem] {
      return CodePage::ansi().number() == ansi && CodePage::oem().number() == oem ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << c.label;
  }
}

}  // namespace
}  // namespace kvx::platform
