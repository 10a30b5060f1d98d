// Property-map persistence: a control class describes its saved properties
// in one static table, and these functions save and load them through the
// object's own IDispatch (DISPATCH_PROPERTYGET to save; DISPATCH_PROPERTYPUT
// with the named argument DISPID_PROPERTYPUT to load), so loading runs the
// same setters a script would.
//
// What is saved, in this order: the control's extent "_cx" and "_cy" (32-bit
// unsigned, raw), then each table entry as a value of the entry's type. The
// getter's result is converted to that type before it is saved. Loading
// assigns the properties in table order, and only after all the data has
// been read and checked: corrupt data changes nothing. A setter that fails
// ends the load with its HRESULT (the properties before it keep their new
// values). A loaded stream is left positioned just after the record.
//
// Stream format (little-endian; also the stream "Contents" of a storage):
//
//   uint32  version, kPropertyStreamVersion
//   uint32  _cx
//   uint32  _cy
//   then per table entry:
//   uint16  VARTYPE, which must equal the entry's type
//   value:  VT_I1/VT_UI1 1 byte; VT_I2/VT_UI2/VT_BOOL 2 bytes;
//           VT_I4/VT_UI4/VT_INT/VT_UINT/VT_ERROR/VT_R4 4 bytes;
//           VT_I8/VT_UI8/VT_R8/VT_DATE/VT_CY 8 bytes;
//           VT_BSTR a uint32 byte count n, then n bytes of UTF-16LE text
//           without terminator (a null string is saved as n = 0).
//
// Load refusals: STG_E_INVALIDHEADER for another version;
// STG_E_READFAULT when the data ends early; STG_E_DOCFILECORRUPT for a type
// that does not match the table. Nothing is read past what the table
// describes, and string lengths are checked against the data actually
// there before any large allocation.
//
// Property bags hold the same names: "_cx" and "_cy" as VT_UI4, then each
// entry under its name as its type. Loading a bag leaves out what the bag
// does not hold (a page may set only some parameters); any other read
// failure ends the load, reported to the error log when one is given.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kvx/com/dispatch.h"
#include "kvx/com/property_bag.h"
#include "kvx/com/storage.h"
#include "kvx/com/stream.h"
#include "kvx/com/variant.h"
#include "kvx/platform/export.h"

namespace kvx::com {

struct PropertyMapEntry {
  const char16_t* name;  // the saved name, also used in property bags
  DISPID dispid;
  VARTYPE type;  // one of the scalar types listed above, or VT_BSTR
};
using PropertyMap = std::span<const PropertyMapEntry>;

// The control's size in HIMETRIC units, as its container set it.
struct ControlExtent {
  uint32_t cx = 0;
  uint32_t cy = 0;
};

inline constexpr uint32_t kPropertyStreamVersion = 0x00010000;
// The stream a storage keeps the properties in.
inline constexpr char16_t kContentsStreamName[] = u"Contents";

KVX_EXPORT HRESULT savePropertyMap(IDispatch* object, PropertyMap map, const ControlExtent& extent, IStream* stream);
KVX_EXPORT HRESULT loadPropertyMap(IDispatch* object, PropertyMap map, ControlExtent* extent, IStream* stream);

KVX_EXPORT HRESULT savePropertyMap(IDispatch* object, PropertyMap map, const ControlExtent& extent,
                                   IStorage* storage);
KVX_EXPORT HRESULT loadPropertyMap(IDispatch* object, PropertyMap map, ControlExtent* extent, IStorage* storage);

KVX_EXPORT HRESULT savePropertyMap(IDispatch* object, PropertyMap map, const ControlExtent& extent,
                                   IPropertyBag* bag);
// `extent` keeps its values for "_cx"/"_cy" the bag does not hold.
KVX_EXPORT HRESULT loadPropertyMap(IDispatch* object, PropertyMap map, ControlExtent* extent, IPropertyBag* bag,
                                   IErrorLog* errorLog);

// The decoding half of loading a stream, without assigning anything: the
// extent and one value per table entry. For tools and the fuzzer.
KVX_EXPORT HRESULT readPropertyStream(IStream* stream, PropertyMap map, ControlExtent* extent,
                                      std::vector<Variant>* values);

}  // namespace kvx::com
