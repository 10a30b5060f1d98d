/*
 * Registers classes and type libraries, then reads HKEY_CLASSES_ROOT back to check keys and
 * values, and looks again after unregistering. One test goes through a server's exported entry
 * points, the others call the registration functions directly. Lookups return marker texts instead
 * of failing, so one comparison covers the value as well as the presence of its key.
 */
#include <gtest/gtest.h>

#include "com_test_support.h"
#include "kvx/com/registration.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "test_server.h"

namespace kvx::com {
namespace {

namespace kp = kvx::platform;

// The unnamed (or named) string value of HKCR\path, or "<missing>".
std::string text(const std::u16string& path, const char16_t* name = nullptr) {
  kp::HKEY key = nullptr;
  if (kp::regOpenKey(kp::HKEY_CLASSES_ROOT, path.c_str(), &key) != 0) return "<missing>";
  char16_t buffer[512] = {};
  // The size is in bytes. Holding back 2 of the 1024 keeps the last char16_t zero, so the text is
  // terminated even if the stored value is not.
  uint32_t size = sizeof buffer - 2, type = 0;
  const uint32_t error = kp::regQueryValue(key, name, &type, buffer, &size);
  kp::regCloseKey(key);
  // A key without this value is told apart from a key that does not exist, which the marker keys
  // below depend on.
  if (error != 0) return "<no value>";
  EXPECT_EQ(type, kp::REG_SZ);
  return kp::utf16ToUtf8(buffer);
}

bool exists(const std::u16string& path) { return test::classesRootKeyExists(path); }

class Registration : public test::ComTest {};

TEST_F(Registration, WritesEveryEntryOfTheTableAndRemovesThem) {
  ASSERT_EQ(test::callServerExport(TEST_SERVER_PATH, "DllRegisterServer"), S_OK);
  // Resolved to an absolute path without symbolic links, the form in which the registry entries
  // are expected.
  const std::string module = std::filesystem::canonical(TEST_SERVER_PATH).string();
  const std::string clsid = test::kTestWidgetClsid.toUtf8String();
  const std::u16string key = u"CLSID\\" + test::kTestWidgetClsid.toString();

  EXPECT_EQ(text(u"KvxTest.Widget.1"), "KvxTest Widget Class");
  EXPECT_EQ(text(u"KvxTest.Widget.1\\CLSID"), clsid);
  EXPECT_EQ(text(u"KvxTest.Widget"), "KvxTest Widget Class");
  EXPECT_EQ(text(u"KvxTest.Widget\\CLSID"), clsid);
  EXPECT_EQ(text(u"KvxTest.Widget\\CurVer"), "KvxTest.Widget.1");
  EXPECT_FALSE(exists(u"KvxTest.Widget.1\\CurVer"));
  EXPECT_EQ(text(key), "KvxTest Widget Class");
  EXPECT_EQ(text(key + u"\\ProgID"), "KvxTest.Widget.1");
  EXPECT_EQ(text(key + u"\\VersionIndependentProgID"), "KvxTest.Widget");
  EXPECT_EQ(text(key + u"\\InprocServer32"), module);
  EXPECT_EQ(text(key + u"\\InprocServer32", u"ThreadingModel"), "Apartment");
  // These keys count by being there: the result has to be the no-value text, since a key that was
  // not written would give the missing one.
  for (const char16_t* flag : {u"\\Programmable", u"\\Control", u"\\Insertable", u"\\Windows CE Control"})
    EXPECT_EQ(text(key + flag), "<no value>") << "an empty marker key: " << kp::utf16ToUtf8(flag);
  EXPECT_EQ(text(key + u"\\ToolboxBitmap32"), module + ", 101");
  EXPECT_EQ(text(key + u"\\MiscStatus"), "0");
  // The subkey is the drawing aspect, 1 for DVASPECT_CONTENT, and the flags are stored as decimal
  // text: 132497 is 0x20591.
  EXPECT_EQ(text(key + u"\\MiscStatus\\1"), "132497");
  EXPECT_EQ(text(key + u"\\TypeLib"), test::kTestWidgetTypeLib.toUtf8String());
  EXPECT_EQ(text(key + u"\\Version"), "1.0");
  EXPECT_EQ(text(key + u"\\Implemented Categories"), "");
  EXPECT_EQ(text(key, u"AppID"), "{00000000-0000-0000-0000-000000000000}");

  ASSERT_EQ(test::callServerExport(TEST_SERVER_PATH, "DllUnregisterServer"), S_OK);
  EXPECT_FALSE(exists(u"KvxTest.Widget.1"));
  EXPECT_FALSE(exists(u"KvxTest.Widget"));
  EXPECT_FALSE(exists(key));
  // Unregistering must stop at the class's own key and leave the shared parent.
  EXPECT_TRUE(exists(u"CLSID"));
  // Unregistering what is not there is no failure.
  EXPECT_EQ(test::callServerExport(TEST_SERVER_PATH, "DllUnregisterServer"), S_OK);
}

TEST_F(Registration, TypeLibrariesAndTheirInterfacesAreRegisteredPerVersion) {
  const std::filesystem::path module = std::filesystem::canonical(TEST_SERVER_PATH);
  const std::u16string libid = test::kTestWidgetTypeLib.toString();
  constexpr IID kDual{0x8C5A3E12, 0x1F2B, 0x4D6E, {0x9A, 0x01, 0x7B, 0x3C, 0x5D, 0x2E, 0x10, 0x42}};
  const InterfaceRegistration interfaces[] = {{kDual, u"IWidget"}};
  const TypeLibRegistration first{test::kTestWidgetTypeLib, u"1.0", u"KvxTest Widget Type Library", interfaces};
  // Lists no interfaces, so the Interface key still names version 1.0 after this one is
  // registered, and goes away with the first version.
  const TypeLibRegistration second{test::kTestWidgetTypeLib, u"2.0", u"KvxTest Widget Type Library 2", {}};
  ASSERT_EQ(registerTypeLib(first, module), S_OK);
  ASSERT_EQ(registerTypeLib(second, module), S_OK);

  const std::u16string key = u"TypeLib\\" + libid + u"\\1.0";
  EXPECT_EQ(text(key), "KvxTest Widget Type Library");
  EXPECT_EQ(text(key + u"\\0\\win32"), module.string());
  EXPECT_EQ(text(key + u"\\FLAGS"), "0");
  EXPECT_EQ(text(key + u"\\HELPDIR"), module.parent_path().string());
  const std::u16string interfaceKey = u"Interface\\" + kDual.toString();
  EXPECT_EQ(text(interfaceKey), "IWidget");
  EXPECT_EQ(text(interfaceKey + u"\\ProxyStubClsid32"), "{00020424-0000-0000-C000-000000000046}");
  EXPECT_EQ(text(interfaceKey + u"\\TypeLib"), kp::utf16ToUtf8(libid));
  EXPECT_EQ(text(interfaceKey + u"\\TypeLib", u"Version"), "1.0");

  ASSERT_EQ(unregisterTypeLib(first), S_OK);
  EXPECT_FALSE(exists(key));
  EXPECT_FALSE(exists(interfaceKey));
  EXPECT_EQ(text(u"TypeLib\\" + libid + u"\\2.0"), "KvxTest Widget Type Library 2") << "the other version stays";
  ASSERT_EQ(unregisterTypeLib(second), S_OK);
  EXPECT_FALSE(exists(u"TypeLib\\" + libid)) << "the library's key goes with its last version";
  EXPECT_TRUE(exists(u"TypeLib"));

  // Both versions are gone by now, so a missing key shows that the refused call left nothing
  // there.
  EXPECT_EQ(registerTypeLib(first, "libwidget.so"), E_INVALIDARG);
  EXPECT_FALSE(exists(key));
}

TEST_F(Registration, RefusesARelativeModulePath) {
  // The ProgID appears in no other test here, so finding it would mean that the refused call had
  // written it.
  const ClassRegistration classes[] = {{.clsid = test::kTestWidgetClsid, .progId = u"KvxTest.Relative"}};
  EXPECT_EQ(registerServer(classes, "libsomething.so"), E_INVALIDARG);
  EXPECT_FALSE(exists(u"KvxTest.Relative"));
}

}  // namespace
}  // namespace kvx::com
