// IPropertyBag: named values, the text-friendly way a host hands a control
// its saved properties (a page's parameters, a settings file).
//
// Read with a VARIANT of type VT_EMPTY gives the value as stored; with any
// other type the value is converted to that type (VariantChangeType, with
// its errors). A name that is not in the bag gives E_INVALIDARG. Names
// compare without regard to ASCII case. Write copies the value (following
// one level of VT_BYREF) and replaces a value of the same name in place.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kvx/com/dispatch.h"
#include "kvx/com/variant.h"
#include "kvx/platform/export.h"

namespace kvx::com {

struct IErrorLog : IUnknown {
  static constexpr IID iid{0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
  virtual HRESULT AddError(LPCOLESTR propertyName, EXCEPINFO* error) = 0;

protected:
  ~IErrorLog() = default;
};
inline constexpr const IID& IID_IErrorLog = IErrorLog::iid;

struct IPropertyBag : IUnknown {
  static constexpr IID iid{0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
  virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) = 0;
  virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;

protected:
  ~IPropertyBag() = default;
};
inline constexpr const IID& IID_IPropertyBag = IPropertyBag::iid;

// The entries of a bag in the order they were first written.
using PropertyBagEntries = std::vector<std::pair<std::u16string, Variant>>;

// An in-memory bag, optionally filled with `entries`. The caller owns the
// returned reference.
KVX_EXPORT HRESULT createMemoryPropertyBag(const PropertyBagEntries& entries, IPropertyBag** bag);
// What a bag made by createMemoryPropertyBag holds (E_INVALIDARG for any
// other bag), for a host that keeps the values elsewhere.
KVX_EXPORT HRESULT memoryPropertyBagEntries(IPropertyBag* bag, PropertyBagEntries* entries);

}  // namespace kvx::com
