/*
 * Follows a class from ProgID to CLSID to a live object in a separately loaded server library, and
 * through the ways that path can fail. The tests fill the registry either by running the server's
 * own DllRegisterServer export or by writing one InprocServer32 value with setServerPath, and
 * CoCreateInstance then has to work from what was written. Whether a library stays loaded is asked
 * of the dynamic loader through serverLoaded, not of the COM runtime. The GUID text test at the
 * end needs neither registry nor apartment.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "com_test_support.h"
#include "kvx/com/com_ptr.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "test_server.h"

namespace kvx::com {
namespace {

namespace kp = kvx::platform;
using test::ComTest;
using test::ITestWidget;

// Writes the unnamed default value of the class's InprocServer32 key. A second call for the same
// CLSID replaces the first path, which lets one test try several. A failed ASSERT returns from
// this helper alone, and the calling test goes on.
void setServerPath(const CLSID& clsid, const std::u16string& path) {
  kp::HKEY key = nullptr;
  const std::u16string name = u"CLSID\\" + clsid.toString() + u"\\InprocServer32";
  ASSERT_EQ(kp::regCreateKey(kp::HKEY_CLASSES_ROOT, name.c_str(), &key), 0u);
  // The size is in bytes and includes the terminating null: a path of 10 UTF-16 units is passed as
  // 22.
  ASSERT_EQ(kp::regSetValue(key, nullptr, kp::REG_SZ, path.c_str(), (path.size() + 1) * 2), 0u);
  kp::regCloseKey(key);
}

bool serverLoaded() { 
  // RTLD_NOLOAD yields a handle only for a library that is already loaded, so asking does not load
  // it. A hit still adds a loader reference, which dlclose must give back or the check itself
  // would keep the server in memory.
  void* handle = dlopen(TEST_SERVER_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Has no registry entry until a test writes one, so each failure below is set up by the test
// itself.
constexpr CLSID kOtherClsid{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

class ClassLookup : public ComTest {};

TEST_F(ClassLookup, CreatesByEitherProgIdInTheServerLibrary) {
  ASSERT_EQ(test::callServerExport(TEST_SERVER_PATH, "DllRegisterServer"), S_OK);
  for (const char16_t* progId : {test::kTestWidgetProgId, test::kTestWidgetIndependentProgId}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    EXPECT_EQ(clsid, test::kTestWidgetClsid);
    ComPtr<ITestWidget> widget;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ITestWidget::iid, widget.putVoid()), S_OK);
    LONG answer = 0;
    ASSERT_EQ(widget->GetAnswer(&answer), S_OK);
    EXPECT_EQ(answer, 42);  // the object really comes from the other module
    ComPtr<IUnknown> identity;
    EXPECT_EQ(widget.as(&identity), S_OK);
    ComPtr<IClassFactory> notThere;
    EXPECT_EQ(widget.as(&notThere), E_NOINTERFACE);
    EXPECT_EQ(notThere.get(), nullptr);
  }
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(test::kTestWidgetClsid, &progId), S_OK);
  EXPECT_EQ(std::u16string_view(progId), test::kTestWidgetProgId);
  // The string comes from the task allocator and belongs to the caller.
  CoTaskMemFree(progId);

  // The factory refuses aggregation.
  ComPtr<IUnknown> outer;
  ComPtr<IUnknown> aggregated;
  // A plain widget serves as the outer object. The aggregated request asks for IID_IUnknown
  // because COM permits no other interface there, which leaves the factory's refusal as the reason
  // for the error.
  ASSERT_EQ(CoCreateInstance(test::kTestWidgetClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, outer.putVoid()),
            S_OK);
  EXPECT_EQ(CoCreateInstance(test::kTestWidgetClsid, outer.get(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                             aggregated.putVoid()),
            CLASS_E_NOAGGREGATION);
}

TEST_F(ClassLookup, UnloadsAServerOnlyWhenItSaysSo) {
  ASSERT_EQ(test::callServerExport(TEST_SERVER_PATH, "DllRegisterServer"), S_OK);
  ComPtr<IUnknown> widget;
  ASSERT_EQ(CoCreateInstance(test::kTestWidgetClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, widget.putVoid()),
            S_OK);
  // The runtime asks the server whether it may go. With the widget alive the answer has to be no;
  // after the reset the same call must unload it.
  CoFreeUnusedLibraries();
  EXPECT_TRUE(serverLoaded()) << "unloaded while an object is alive";
  widget.reset();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(serverLoaded());
}

TEST_F(ClassLookup, ReportsEachWayAClassCannotBeHad) {
  // Starts as a non-null value so that the null check proves the failed call cleared it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kOtherClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);

  // Literal concatenation gives the path macro its neighbour's u prefix. This library loads but
  // offers no factory, which is reported differently from a file that cannot be found.
  setServerPath(kOtherClsid, u"" NO_FACTORY_SERVER_PATH);
  EXPECT_EQ(CoCreateInstance(kOtherClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_ERRORINDLL);

  setServerPath(kOtherClsid, u"/nonexistent/libnothing.so");
  EXPECT_EQ(CoCreateInstance(kOtherClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_DLLNOTFOUND);

  // A bare name would be searched for on the loader's path: refused.
  setServerPath(kOtherClsid, u"libkvxcom.so");
  EXPECT_EQ(CoCreateInstance(kOtherClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_DLLNOTFOUND);

  // Only in-process servers exist.
  EXPECT_EQ(CoCreateInstance(kOtherClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
}

TEST_F(ClassLookup, ProgIdsCannotNameOtherKeys) {
  ASSERT_EQ(test::callServerExport(TEST_SERVER_PATH, "DllRegisterServer"), S_OK);
  CLSID clsid{};
  // "CLSID\{...}" exists as a key path but is no ProgID.
  const std::u16string path = u"CLSID\\" + test::kTestWidgetClsid.toString();
  // The second and third entries contain a backslash and would open real keys if the text were
  // simply appended to the root.
  for (const char16_t* bad : {u"", u"KvxTest.Widget\\CurVer", path.c_str(), u"No.Such.Class"})
    EXPECT_EQ(CLSIDFromProgID(bad, &clsid), CO_E_CLASSSTRING) << kp::utf16ToUtf8(bad);
  // A braced CLSID is taken as it stands.
  ASSERT_EQ(CLSIDFromProgID(test::kTestWidgetClsid.toString().c_str(), &clsid), S_OK);
  EXPECT_EQ(clsid, test::kTestWidgetClsid);
  LPOLESTR progId = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(ProgIDFromCLSID(kOtherClsid, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progId, nullptr);
}

TEST(GuidText, ParsesAndFormatsTheBracedForm) {
  OLECHAR text[39];
  // The braced form has 38 characters and needs a 39th place for the null. A buffer of 38 gives 0;
  // on success the count includes the null.
  EXPECT_EQ(StringFromGUID2(test::kTestWidgetClsid, text, 38), 0);
  ASSERT_EQ(StringFromGUID2(test::kTestWidgetClsid, text, 39), 39);
  EXPECT_EQ(std::u16string_view(text), u"{8C5A3E10-1F2B-4D6E-9A01-7B3C5D2E1042}");
  CLSID clsid{};
  // Lower-case digits are accepted, but the braces are required.
  ASSERT_EQ(CLSIDFromString(u"{8c5a3e10-1f2b-4d6e-9a01-7b3c5d2e1042}", &clsid), S_OK);
  EXPECT_EQ(clsid, test::kTestWidgetClsid);
  EXPECT_EQ(CLSIDFromString(u"8C5A3E10-1F2B-4D6E-9A01-7B3C5D2E1042", &clsid), CO_E_CLASSSTRING);
  IID iid{};
  // Bad text gives E_INVALIDARG here, where CLSIDFromString gives CO_E_CLASSSTRING.
  EXPECT_EQ(IIDFromString(u"{nope}", &iid), E_INVALIDARG);
}

}  // namespace
}  // namespace kvx::com
