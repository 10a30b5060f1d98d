/*
 * Saves a small dispatch object through a property table to a stream, a storage and a property
 * bag, loads the result into a fresh object and compares the two. savedStream and loadBytes turn
 * the stream case into plain byte vectors, so that the tests can check the layout and damage the
 * bytes. The object logs each successful put, which shows two rules: setters run in table order,
 * and a load that fails runs none of them.
 */
#include <gtest/gtest.h>

#include "kvx/com/com_ptr.h"
#include "kvx/com/property_map.h"

namespace kvx::com {
namespace {

// A hand-written dispatch object with four properties, recording the order
// in which its setters run.
class Settings final : public IDispatch {
public:
  // The type each field starts with is also the type that Invoke converts an incoming value to.
  Variant name{u""}, enabled{false}, count{LONG{0}}, ratio{0.0};
  std::vector<DISPID> puts;
  ULONG references = 1;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown && riid != IID_IDispatch) return *object = nullptr, E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }  // lives on the test's stack
  HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    Variant* field = member == 1 ? &name : member == 2 ? &enabled : member == 3 ? &count : member == 4 ? &ratio : nullptr;
    if (!field) return DISP_E_MEMBERNOTFOUND;
    if (flags & DISPATCH_PROPERTYGET) return VariantCopy(result, field);
    if (!(flags & DISPATCH_PROPERTYPUT) || params->cArgs != 1 || params->cNamedArgs != 1 ||
        params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return DISP_E_PARAMNOTFOUND;
    // Converting into a temporary keeps the old value, and leaves the put unlogged, when the
    // conversion fails.
    Variant value;
    if (HRESULT hr = VariantChangeType(&value, &params->rgvarg[0], 0, field->vt); FAILED(hr)) return hr;
    *field = std::move(value);
    puts.push_back(member);
    return S_OK;
  }
};

// Saved in an order that differs from the dispids, to see the table rule.
constexpr PropertyMapEntry kMap[] = {
    {u"Count", 3, VT_I4}, {u"Name", 1, VT_BSTR}, {u"Enabled", 2, VT_BOOL}, {u"Ratio", 4, VT_R8}};
// The dispids in the order of kMap's rows: Count is 3, Name 1, Enabled 2, Ratio 4.
const std::vector<DISPID> kTableOrder = {3, 1, 2, 4};

// Sets the fields directly instead of through Invoke, so puts stays empty. 2.25 is exact in binary
// and can be compared with plain equality.
void fill(Settings& s) {
  s.name = Variant(u"Grüße");
  s.enabled = Variant(true);
  s.count = Variant(LONG{-7});
  s.ratio = Variant(2.25);
}

void expectFilled(const Settings& s) {
  EXPECT_EQ(bstrView(s.name.bstrVal), u"Grüße");
  EXPECT_EQ(s.enabled.boolVal, VARIANT_TRUE);
  EXPECT_EQ(s.count.lVal, -7);
  EXPECT_EQ(s.ratio.dblVal, 2.25);
  EXPECT_EQ(s.puts, kTableOrder);
}

std::vector<uint8_t> savedStream(Settings& source, ControlExtent extent = {100, 200}) {
  ComPtr<IStream> stream;
  EXPECT_EQ(createMemoryStream({}, stream.put()), S_OK);
  EXPECT_EQ(savePropertyMap(&source, kMap, extent, stream.get()), S_OK);
  std::vector<uint8_t> data;
  EXPECT_EQ(readStreamBytes(stream.get(), &data), S_OK);
  return data;
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void.
HRESULT loadBytes(Settings& target, const std::vector<uint8_t>& data, ControlExtent* extent) {
  ComPtr<IStream> stream;
  EXPECT_EQ(createMemoryStream(data, stream.put()), S_OK);
  return loadPropertyMap(&target, kMap, extent, stream.get());
}

TEST(PropertyMap, StreamRoundTripKeepsTheLayout) {
  Settings source;
  fill(source);
  const auto data = savedStream(source);
  // Four leading bytes, then both extents as 32-bit little-endian numbers, then the first
  // property: its type in two bytes and -7 as F9 FF FF FF. Name follows with its type and a length
  // counted in bytes, 10 for five UTF-16 units. That makes 4 + 8 + 6 + 6 = 24 bytes.
  const std::vector<uint8_t> head = {0x00, 0x00, 0x01, 0x00, 100, 0, 0, 0, 200, 0, 0, 0,
                                     VT_I4, 0,    0xF9, 0xFF, 0xFF, 0xFF, VT_BSTR, 0, 10, 0, 0, 0};
  ASSERT_GE(data.size(), head.size());
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + head.size()), head);
  // After the head come 10 bytes of text without a terminator, 2 + 2 for Enabled and 2 + 8 for
  // Ratio: 48 bytes in all.
  EXPECT_EQ(data.size(), head.size() + 10 + 2 + 2 + 2 + 8);

  Settings target;
  ControlExtent extent;
  ASSERT_EQ(loadBytes(target, data, &extent), S_OK);
  expectFilled(target);
  EXPECT_EQ(extent.cx, 100u);
  EXPECT_EQ(extent.cy, 200u);
  EXPECT_EQ(source.references, 1u);
  EXPECT_EQ(target.references, 1u);
}

TEST(PropertyMap, CorruptStreamsChangeNothing) {
  Settings source;
  fill(source);
  const auto good = savedStream(source);
  struct Corrupt {
    const char* what;
    std::vector<uint8_t> data;
    HRESULT hr;
  };
  std::vector<Corrupt> cases;
  // Every proper prefix is tried, from 0 to 47 bytes, including cuts that fall exactly between two
  // properties.
  for (size_t n = 0; n < good.size(); ++n)
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + n), STG_E_READFAULT});
  auto otherVersion = good;
  otherVersion[2] = 2;
  cases.push_back({"other version", otherVersion, STG_E_INVALIDHEADER});
  auto wrongType = good;
  // Offset 12 is the low byte of Count's type, after 4 leading bytes and 8 of extent.
  wrongType[12] = VT_I2;
  cases.push_back({"type differs from the table", wrongType, STG_E_DOCFILECORRUPT});
  // The first 20 bytes end right after Name's type, so the next four are read as its length,
  // 0x7FFFFF00.
  auto hugeText = std::vector<uint8_t>(good.begin(), good.begin() + 20);
  hugeText.insert(hugeText.end(), {0x00, 0xFF, 0xFF, 0x7F, 'a', 0});  // claims ~2 GB, holds 2 bytes
  cases.push_back({"text longer than the data", hugeText, STG_E_READFAULT});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.data.size()));
    Settings target;
    ControlExtent extent{1, 2};
    EXPECT_EQ(loadBytes(target, c.data, &extent), c.hr);
    // In the long-text case Count is intact and comes first, so an empty list means that the
    // stream is checked before a setter runs.
    EXPECT_TRUE(target.puts.empty());
    EXPECT_EQ(extent.cx, 1u);
    EXPECT_EQ(extent.cy, 2u);
  }
}

TEST(PropertyMap, StorageKeepsTheStreamContents) {
  Settings source;
  fill(source);
  ComPtr<IStorage> storage;
  ASSERT_EQ(createMemoryStorage(storage.put()), S_OK);
  ASSERT_EQ(savePropertyMap(&source, kMap, ControlExtent{3, 4}, storage.get()), S_OK);
  ComPtr<IStream> contents;
  ASSERT_EQ(storage->OpenStream(kContentsStreamName, nullptr, STGM_READ, 0, contents.put()), S_OK);
  std::vector<uint8_t> data;
  ASSERT_EQ(readStreamBytes(contents.get(), &data), S_OK);
  // The storage's stream must hold the same bytes as a direct save with the same extent.
  EXPECT_EQ(data, savedStream(source, {3, 4}));

  Settings target;
  ControlExtent extent;
  ASSERT_EQ(loadPropertyMap(&target, kMap, &extent, storage.get()), S_OK);
  expectFilled(target);
  EXPECT_EQ(extent.cx, 3u);
}

// Records what a load reports.
class ErrorLog final : public IErrorLog {
public:
  std::vector<std::u16string> names;
  HRESULT QueryInterface(REFIID, void** object) override { return *object = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT AddError(LPCOLESTR name, EXCEPINFO*) override {
    names.emplace_back(name);
    return S_OK;
  }
};

TEST(PropertyMap, PropertyBagRoundTripAndPartialBags) {
  Settings source;
  fill(source);
  ComPtr<IPropertyBag> bag;
  ASSERT_EQ(createMemoryPropertyBag({}, bag.put()), S_OK);
  ASSERT_EQ(savePropertyMap(&source, kMap, ControlExtent{5, 6}, bag.get()), S_OK);
  PropertyBagEntries entries;
  ASSERT_EQ(memoryPropertyBagEntries(bag.get(), &entries), S_OK);
  std::vector<std::u16string> names;
  for (const auto& [name, value] : entries) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"_cx", u"_cy", u"Count", u"Name", u"Enabled", u"Ratio"}));
  EXPECT_EQ(entries[0].second.vt, VT_UI4);

  Settings target;
  ControlExtent extent;
  ASSERT_EQ(loadPropertyMap(&target, kMap, &extent, bag.get(), nullptr), S_OK);
  expectFilled(target);
  EXPECT_EQ(extent.cy, 6u);

  // A page that sets two parameters, as text: the rest stays as it was.
  ComPtr<IPropertyBag> partial;
  // Names match without regard to case, and the puts come in table order, 3 then 2, though the bag
  // lists enabled first.
  ASSERT_EQ(createMemoryPropertyBag({{u"enabled", Variant(u"True")}, {u"COUNT", Variant(u"12")}}, partial.put()), S_OK);
  Settings some;
  // The bag has no _cx or _cy, so the caller's extent has to survive.
  ControlExtent kept{8, 9};
  ASSERT_EQ(loadPropertyMap(&some, kMap, &kept, partial.get(), nullptr), S_OK);
  EXPECT_EQ(some.puts, (std::vector<DISPID>{3, 2}));
  EXPECT_EQ(some.count.lVal, 12);
  EXPECT_EQ(some.enabled.boolVal, VARIANT_TRUE);
  EXPECT_EQ(kept.cx, 8u);

  // A value that cannot be the property's type ends the load before any setter.
  ComPtr<IPropertyBag> wrong;
  ASSERT_EQ(createMemoryPropertyBag({{u"Name", Variant(u"x")}, {u"Count", Variant(u"many")}}, wrong.put()), S_OK);
  Settings none;
  ErrorLog log;
  EXPECT_EQ(loadPropertyMap(&none, kMap, &kept, wrong.get(), &log), DISP_E_TYPEMISMATCH);
  EXPECT_TRUE(none.puts.empty());
  EXPECT_EQ(log.names, std::vector<std::u16string>{u"Count"});
}

}  // namespace
}  // namespace kvx::com
