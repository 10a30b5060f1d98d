// Fuzzes property-map loading. The first byte picks the medium:
// - even: the bytes are a saved property stream; a stream that loads must
//   save again to exactly the bytes it was read from (the format has one
//   encoding per value);
// - odd: the bytes describe a property bag (entries of name index, VARTYPE
//   and raw value), which must load or be refused without harm.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kvx/com/com_ptr.h"
#include "kvx/com/property_map.h"

using namespace kvx::com;

namespace {

constexpr PropertyMapEntry kMap[] = {
    {u"Text", 1, VT_BSTR}, {u"Flag", 2, VT_BOOL}, {u"Long", 3, VT_I4},  {u"Short", 4, VT_I2},
    {u"Real", 5, VT_R8},   {u"Date", 6, VT_DATE}, {u"Money", 7, VT_CY}, {u"Byte", 8, VT_UI1},
    {u"Big", 9, VT_UI8},   {u"Single", 10, VT_R4},
};
constexpr size_t kCount = sizeof kMap / sizeof kMap[0];

// Holds whatever is put and gives it back.
class Sink final : public IDispatch {
public:
  Variant values[kCount];
  HRESULT QueryInterface(REFIID, void** object) override { return *object = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    if (member < 1 || member > static_cast<DISPID>(kCount)) return DISP_E_MEMBERNOTFOUND;
    Variant& slot = values[member - 1];
    if (flags & DISPATCH_PROPERTYGET) return VariantCopy(result, &slot);
    if (params->cArgs != 1 || params->rgvarg[0].vt != kMap[member - 1].type) std::abort();
    return VariantCopy(&slot, &params->rgvarg[0]);
  }
};

void fuzzStream(const uint8_t* data, size_t size) {
  ComPtr<IStream> in;
  if (FAILED(createMemoryStream(std::vector<uint8_t>(data, data + size), in.put()))) return;
  Sink sink;
  ControlExtent extent;
  if (FAILED(loadPropertyMap(&sink, kMap, &extent, in.get()))) return;
  ComPtr<IStream> out;
  if (FAILED(createMemoryStream({}, out.put()))) std::abort();
  if (FAILED(savePropertyMap(&sink, kMap, extent, out.get()))) std::abort();
  std::vector<uint8_t> saved;
  readStreamBytes(out.get(), &saved);
  ULARGE_INTEGER position{};
  in->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &position);
  if (saved.size() != position.QuadPart || std::memcmp(saved.data(), data, saved.size()) != 0) std::abort();
}

void fuzzBag(const uint8_t* data, size_t size) {
  PropertyBagEntries entries;
  size_t i = 0;
  while (i + 4 <= size && entries.size() < 32) {
    const uint8_t nameIndex = data[i];
    Variant value;
    value.vt = static_cast<VARTYPE>(data[i + 1] % 24);
    const size_t length = data[i + 2] % 16;
    i += 4;
    const size_t take = std::min(length, size - i);
    if (value.vt == VT_BSTR) {
      value.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(data + i), static_cast<UINT>(take));
    } else if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN || value.vt == VT_VARIANT || value.vt == 14 ||
               value.vt == 15) {
      value.vt = VT_EMPTY;
    } else {
      std::memcpy(&value.llVal, data + i, std::min<size_t>(take, 8));
    }
    i += take;
    const char16_t* name = nameIndex < kCount ? kMap[nameIndex].name : nameIndex % 2 ? u"_cx" : u"_cy";
    entries.emplace_back(name, std::move(value));
  }
  ComPtr<IPropertyBag> bag;
  if (FAILED(createMemoryPropertyBag(entries, bag.put()))) return;
  Sink sink;
  ControlExtent extent;
  loadPropertyMap(&sink, kMap, &extent, bag.get(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) fuzzStream(data + 1, size - 1);
  else fuzzBag(data + 1, size - 1);
  return 0;
}
