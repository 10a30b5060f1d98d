// The server's registration as the real kvx-regsvr writes it, checked key
// by key, and removed again with -u.
#include <filesystem>
#include <set>

#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "picfmt_fixture.h"

namespace kvx::fmtengine::test {
namespace {

namespace kp = kvx::platform;

// Paths are relative to HKEY_CLASSES_ROOT. The ids are spelled out here as text, so the test
// notices if the server's own ids change.
constexpr char16_t kPicFmtKey[] = u"CLSID\\{960D98E2-B1A3-11D4-8991-0050041CBA87}";
constexpr char16_t kEditPageKey[] = u"CLSID\\{C6D09517-B1A4-11D4-8991-0050041CBA87}";
constexpr char16_t kSymbolsPageKey[] = u"CLSID\\{C6D09518-B1A4-11D4-8991-0050041CBA87}";
constexpr char16_t kTypeLibKey[] = u"TypeLib\\{960D98D1-B1A3-11D4-8991-0050041CBA87}";

// One expected registry entry. The key is an owned string because many keys are put together from
// a class key and a subkey name.
struct Value {
  std::u16string key;
  const char16_t* name;  // null: the key's unnamed value
  std::string expected;  // "" with `emptyKey`: the key exists with no value
  // Tells a key that must exist without a value apart from one whose value is an empty text.
  bool emptyKey = false;
};

// "<missing>" when the key is not there, "<no value>" when the value is not.
std::string valueOf(const std::u16string& path, const char16_t* name) {
  kp::HKEY key = nullptr;
  if (kp::regOpenKey(kp::HKEY_CLASSES_ROOT, path.c_str(), &key) != 0) return "<missing>";
  char16_t buffer[1024] = {};
  // Two bytes less than the buffer, 2046 of 2048, so the last character stays zero and the text is
  // terminated even if the stored value is not.
  uint32_t size = sizeof buffer - 2, type = 0;
  const uint32_t error = kp::regQueryValue(key, name, &type, buffer, &size);
  // Closed before the error is looked at, so the handle is given back whether or not the value
  // exists.
  kp::regCloseKey(key);
  if (error != 0) return "<no value>";
  // A wrong type is recorded as a failure, but the text is still returned and compared by the
  // caller.
  EXPECT_EQ(type, kp::REG_SZ) << kp::utf16ToUtf8(path);
  return kp::utf16ToUtf8(buffer);
}

// Collects the names one level down in a sorted set, so the order of enumeration does not matter.
// A missing key gives the same empty set as a key without subkeys.
std::set<std::string> subkeysOf(const std::u16string& path) {
  std::set<std::string> names;
  kp::HKEY key = nullptr;
  if (kp::regOpenKey(kp::HKEY_CLASSES_ROOT, path.c_str(), &key) != 0) return names;
  // The index goes up until the call reports an error, which is how the end of the list shows
  // itself.
  for (uint32_t i = 0;; ++i) {
    char16_t name[256] = {};
    // The length goes in as the buffer's capacity and comes out as the name's length, so it has to
    // be set again for every name.
    uint32_t length = 256;
    if (kp::regEnumKey(key, i, name, &length) != 0) break;
    names.insert(kp::utf16ToUtf8(name));
  }
  kp::regCloseKey(key);
  return names;
}

// Does not build on PicFmtTest, whose SetUp already registers the server and creates an object.
// Here the registration itself is under test and has to start from an instance without it.
class PicFmtRegistration : public ::testing::Test {
protected:
  kvx::test::TestInstance instance_;
};

// Registers, checks the entries, then unregisters in the same instance. The steps belong in one
// test because the second half is meaningless unless the keys were there before.
TEST_F(PicFmtRegistration, RegsvrWritesEveryEntryAndRemovesThem) {
  kvx::test::ProgramRun run = runRegsvr("");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The registered path is compared as text, so the expected one is made absolute and free of
  // symbolic links first.
  const std::string module = std::filesystem::canonical(FMTENGINE_PATH).string();
  const std::string description = "Velmora PicFormat Class V01.00";
  const std::string clsid = "{960D98E2-B1A3-11D4-8991-0050041CBA87}";
  const std::string libid = "{960D98D1-B1A3-11D4-8991-0050041CBA87}";
  // Copied into a string so that subkey names can be appended with +, which two character arrays
  // do not allow.
  const std::u16string picfmt = kPicFmtKey;
  const std::vector<Value> values = {
      {u"Velmora.PicFormat.1", nullptr, description},
      {u"Velmora.PicFormat.1\\CLSID", nullptr, clsid},
      {u"Velmora.PicFormat", nullptr, description},
      {u"Velmora.PicFormat\\CLSID", nullptr, clsid},
      {u"Velmora.PicFormat\\CurVer", nullptr, "Velmora.PicFormat.1"},
      {picfmt, nullptr, description},
      {picfmt + u"\\ProgID", nullptr, "Velmora.PicFormat.1"},
      {picfmt + u"\\VersionIndependentProgID", nullptr, "Velmora.PicFormat"},
      {picfmt + u"\\Programmable", nullptr, "", true},
      {picfmt + u"\\InprocServer32", nullptr, module},
      {picfmt + u"\\InprocServer32", u"ThreadingModel", "Apartment"},
      {picfmt + u"\\Control", nullptr, "", true},
      {picfmt + u"\\Insertable", nullptr, "", true},
      {picfmt + u"\\ToolboxBitmap32", nullptr, module + ", 101"},
      {picfmt + u"\\TypeLib", nullptr, libid},
      {picfmt + u"\\Version", nullptr, "1.0"},
      {u"Velmora.PicFormatPropPage.1", nullptr, "Velmora PicFormat Property Page Class V01.00"},
      {u"Velmora.PicFormatPropPage\\CurVer", nullptr, "Velmora.PicFormatPropPage.1"},
      {u"Velmora.PicFormatPropPage\\CLSID", nullptr, "{C6D09517-B1A4-11D4-8991-0050041CBA87}"},
      {std::u16string(kEditPageKey), nullptr, "Velmora PicFormat Property Page Class V01.00"},
      {std::u16string(kEditPageKey) + u"\\InprocServer32", u"ThreadingModel", "Apartment"},
      {std::u16string(kEditPageKey) + u"\\Programmable", nullptr, "", true},
      {u"Velmora.PicFormatSymbols.1", nullptr, "Velmora PicFormat Symbols Page Class V01.00"},
      {u"Velmora.PicFormatSymbols\\CurVer", nullptr, "Velmora.PicFormatSymbols.1"},
      {u"Velmora.PicFormatSymbols\\CLSID", nullptr, "{C6D09518-B1A4-11D4-8991-0050041CBA87}"},
      {std::u16string(kSymbolsPageKey), nullptr, "Velmora PicFormat Symbols Page Class V01.00"},
      {std::u16string(kSymbolsPageKey) + u"\\InprocServer32", nullptr, module},
      {std::u16string(kSymbolsPageKey) + u"\\InprocServer32", u"ThreadingModel", "Apartment"},
      {std::u16string(kSymbolsPageKey) + u"\\Programmable", nullptr, "", true},
      {std::u16string(kTypeLibKey) + u"\\1.0", nullptr, "Velmora PicFormat Type Library V01.00"},
      {u"Interface\\{960D98E1-B1A3-11D4-8991-0050041CBA87}", nullptr, "IPicFmt"},
      {u"Interface\\{960D98E1-B1A3-11D4-8991-0050041CBA87}\\TypeLib", nullptr, libid},
      {u"Interface\\{960D98E3-B1A3-11D4-8991-0050041CBA87}", nullptr, "_IPicFmtEvents"},
  };
  for (const Value& v : values) {
    SCOPED_TRACE(kp::utf16ToUtf8(v.key) + (v.name ? " " + kp::utf16ToUtf8(v.name) : std::string()));
    // For an empty key the answer must be "<no value>". That still fails for an absent key, which
    // gives "<missing>".
    EXPECT_EQ(valueOf(v.key, v.name), v.emptyKey ? "<no value>" : v.expected);
  }
  // Nothing more under the class key than what is listed.
  EXPECT_EQ(subkeysOf(picfmt),
            (std::set<std::string>{"ProgID", "VersionIndependentProgID", "Programmable", "InprocServer32", "Control",
                                   "Insertable", "ToolboxBitmap32", "TypeLib", "Version"}));

  run = runRegsvr("-u");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // A key that cannot be opened has no subkeys left either, so checking the top of each tree
  // covers what was written below it.
  for (const std::u16string& key : {std::u16string(u"Velmora.PicFormat.1"), std::u16string(u"Velmora.PicFormat"),
                                    picfmt, std::u16string(kEditPageKey), std::u16string(kSymbolsPageKey),
                                    std::u16string(u"Velmora.PicFormatPropPage"),
                                    std::u16string(u"Velmora.PicFormatSymbols.1"), std::u16string(kTypeLibKey),
                                    std::u16string(u"Interface\\{960D98E1-B1A3-11D4-8991-0050041CBA87}")}) {
    EXPECT_EQ(valueOf(key, nullptr), "<missing>") << kp::utf16ToUtf8(key);
  }
  // The CLSID root stays.
  kp::HKEY root = nullptr;
  // CLSID is shared by all registered classes, so unregistering one server may remove its own keys
  // below it but not the root.
  ASSERT_EQ(kp::regOpenKey(kp::HKEY_CLASSES_ROOT, u"CLSID", &root), 0u);
  kp::regCloseKey(root);
}

}  // namespace
}  // namespace kvx::fmtengine::test
