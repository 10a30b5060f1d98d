// The ANSI and OEM pages come from the registry once per process, so each
// case runs in a child process of its own.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>

#include "kvx/platform/debug_output.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "code_page_tables.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

using Table = std::array<char16_t, 256>;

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


// A page's table as the system's conversion library gives it, byte by byte
// (undefined bytes stand for themselves); nothing when it lacks the page.
std::optional<Table> iconvTable(const char* name) {
  iconv_t converter = iconv_open("UTF-16LE", name);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  Table table{};
  for (int byte = 0; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[8];
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    bool converted = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                     sizeof out - outLeft == 2;
    table[byte] = converted ? static_cast<char16_t>(out[0] | out[1] << 8) : static_cast<char16_t>(byte);
  }
  iconv_close(converter);
  return table;
}

// A built-in page's whole table: ASCII below 0x80.
Table builtInTable(uint32_t number) {
  Table table{};
  for (int byte = 0; byte < 128; ++byte) table[byte] = static_cast<char16_t>(byte);
  const auto* highHalf = detail::builtInHighHalf(number);
  for (int byte = 128; byte < 256; ++byte) table[byte] = (*highHalf)[byte - 128];
  return table;
}

TEST(CodePageTables, TheBuiltInPagesMatchTheConversionLibrary) {
  struct Case {
    uint32_t number;
    const char* name;
  } cases[] = {{1252, "CP1252"}, {437, "CP437"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    ASSERT_NE(detail::builtInHighHalf(c.number), nullptr);
    std::optional<Table> fromLibrary = iconvTable(c.name);
    if (!fromLibrary) GTEST_SKIP() << "the conversion library has no page " << c.name << " to compare with";
    EXPECT_EQ(builtInTable(c.number), *fromLibrary);
  }
  EXPECT_EQ(detail::builtInHighHalf(1250), nullptr);
}

// Hides the conversion library's modules from this process by mounting an
// empty directory over each of their folders, in a user and mount namespace
// of its own. The process must have one thread. False when the system does
// not allow it.
bool hideConversionModules() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  auto write = [](const char* path, const std::string& text) {
    FILE* file = std::fopen(path, "w");
    if (!file) return;
    std::fputs(text.c_str(), file);
    std::fclose(file);
  };
  // Keeps the process's own ids, so the files it makes stay its own.
  write("/proc/self/setgroups", "deny");
  write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
  write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
  std::vector<std::filesystem::path> folders;
  for (const char* root : {"/usr/lib", "/usr/lib64", "/usr/lib32", "/lib", "/lib64"}) {
    std::error_code error;
    folders.push_back(std::filesystem::path(root) / "gconv");
    for (const auto& entry : std::filesystem::directory_iterator(root, error))
      folders.push_back(entry.path() / "gconv");
  }
  bool hidden = false;
  for (const auto& folder : folders) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
      hidden |= ::mount("none", folder.c_str(), "tmpfs", MS_RDONLY, nullptr) == 0;
  }
  return hidden;
}

// Run in a fresh process that has not used the conversion library: once
// its modules are gone, the default pages come from the built-in tables and
// a configured page that is not available gives way to the default with a
// word to the debug output. 0 when all of that holds.
int pagesWithoutConversionModules() {
  if (!hideConversionModules()) return 2;
  if (iconvTable("CP1252") || iconvTable("CP437")) return 3;
  test::TestInstance instance;
  HKEY key = nullptr;
  if (regCreateKey(HKEY_LOCAL_MACHINE, kCodePageKey, &key) != 0) return 4;
  const std::u16string configured = u"1250";
  if (regSetValue(key, u"ACP", REG_SZ, configured.c_str(), static_cast<uint32_t>((configured.size() + 1) * 2)) != 0)
    return 8;
  regCloseKey(key);
  DebugOutputCapture capture;
  const CodePage& ansi = CodePage::ansi();
  const CodePage& oem = CodePage::oem();
  if (ansi.number() != 1252 || oem.number() != 437) return 5;
  const Table expectedAnsi = builtInTable(1252), expectedOem = builtInTable(437);
  for (int byte = 0; byte < 256; ++byte) {
    if (ansi.toUnicode(static_cast<uint8_t>(byte)) != expectedAnsi[byte]) return 6;
    if (oem.toUnicode(static_cast<uint8_t>(byte)) != expectedOem[byte]) return 7;
  }
  if (ansi.encode(u"\u20AC\u0178") != "\x80\x9F" || oem.encode(u"\u00C7\u2592") != "\x80\xB1") return 8;
  if (CodePage::find(1250) != nullptr) return 9;
  if (!capture.contains("Code page 1250 is not available; using 1252\n")) return 10;
  return 0;
}

TEST(CodePageSetting, TheDefaultPagesNeedNoConversionModules) {
  if (test::runInChild([] { return hideConversionModules() ? 0 : 1; }) != 0)
    GTEST_SKIP() << "this system lets no process hide the conversion modules";
  // A process of its own: this one may hold pages and modules loaded before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(pagesWithoutConversionModules()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kvx::platform
