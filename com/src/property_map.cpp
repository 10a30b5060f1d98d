/*
 * Saves and restores an object's properties, listed in a map of names, dispatch ids and types,
 * together with its extent. Values travel through IDispatch on the object's side and through a
 * stream, a storage or a property bag on the other. The storage overloads open one named stream
 * and hand over to the stream overloads. Saving collects every property before writing, and
 * loading decodes every value before setting the first. The stream form is positional and strict,
 * whereas the bag form goes by name and tolerates missing entries.
 */
#include "kvx/com/property_map.h"

#include <bit>
#include <cstring>

#include "kvx/com/com_ptr.h"
#include "variant_internal.h"

namespace kvx::com {

namespace {

// checkMap applies this to the whole map before any data moves, so the encoder needs just two
// cases: a BSTR, or a scalar of fixed size.
bool isPersistableType(VARTYPE vt) { return vt == VT_BSTR || detail::scalarSize(vt) != 0; }

HRESULT getProperty(IDispatch* object, const PropertyMapEntry& entry, Variant* value) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant result;
  HRESULT hr = object->Invoke(entry.dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                              nullptr, nullptr);
  if (FAILED(hr)) return hr;
  // The result must have exactly the map's type, because that type is written as the tag and
  // readValue rejects any other.
  if (result.vt != entry.type)
    if (hr = result.changeType(entry.type); FAILED(hr)) return hr;
  *value = std::move(result);
  return S_OK;
}

HRESULT putProperty(IDispatch* object, const PropertyMapEntry& entry, Variant& value) {
  // Automation expects the new value of a property put as a named argument with this reserved id.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  return object->Invoke(entry.dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                        nullptr);
}

// Needs one value per map entry, in map order. It stops at the first failure, and properties set
// before that stay set.
HRESULT putAll(IDispatch* object, PropertyMap map, std::vector<Variant>& values) {
  for (size_t i = 0; i < map.size(); ++i)
    if (HRESULT hr = putProperty(object, map[i], values[i]); FAILED(hr)) return hr;
  return S_OK;
}

// --- stream encoding -----------------------------------------------------

HRESULT writeAll(IStream* stream, const void* data, size_t size) {
  ULONG written = 0;
  HRESULT hr = stream->Write(data, static_cast<ULONG>(size), &written);
  if (FAILED(hr)) return hr;
  // A successful write that stored fewer bytes than asked is treated as a full medium, since the
  // record would be cut off.
  return written == size ? S_OK : STG_E_MEDIUMFULL;
}

// Stores the lowest byte first on any machine: 0x01020304 becomes 04 03 02 01.
HRESULT writeU32(IStream* stream, uint32_t value) {
  uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return writeAll(stream, bytes, 4);
}

// Reads exactly `size` bytes; a short read means the data ended early.
HRESULT readExact(IStream* stream, void* data, size_t size) {
  ULONG got = 0;
  HRESULT hr = stream->Read(data, static_cast<ULONG>(size), &got);
  if (FAILED(hr)) return hr;
  return got == size ? S_OK : STG_E_READFAULT;
}

HRESULT readU32(IStream* stream, uint32_t* value) {
  uint8_t b[4];
  if (HRESULT hr = readExact(stream, b, 4); FAILED(hr)) return hr;
  *value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return S_OK;
}

// The machine is little-endian (as the persisted layouts everywhere here
// assume), so scalars are copied as they lie in the VARIANT.
static_assert(std::endian::native == std::endian::little);

// Writes a two-byte type tag, low byte first, then the data. A BSTR has a four-byte length in
// bytes and its text without a terminator, so "Hi" takes 10 bytes: 08 00, 04 00 00 00, 48 00 69
// 00.
HRESULT writeValue(IStream* stream, const VARIANT& value) {
  const uint8_t tag[2] = {uint8_t(value.vt), uint8_t(value.vt >> 8)};
  if (HRESULT hr = writeAll(stream, tag, 2); FAILED(hr)) return hr;
  if (value.vt == VT_BSTR) {
    const UINT bytes = SysStringByteLen(value.bstrVal);
    if (HRESULT hr = writeU32(stream, bytes); FAILED(hr)) return hr;
    return bytes ? writeAll(stream, value.bstrVal, bytes) : S_OK;
  }
  // The union members share one address, so this copies the bytes of whichever scalar the tag
  // names.
  return writeAll(stream, &value.llVal, detail::scalarSize(value.vt));
}

// Text is read in pieces, so a length that claims more than the stream holds
// fails at the end of the data instead of allocating it first.
HRESULT readText(IStream* stream, uint32_t bytes, BSTR* text) {
  if (bytes > 0x7FFFFFF0u) return STG_E_DOCFILECORRUPT;
  std::string data;
  constexpr size_t kPiece = 64 * 1024;
  while (data.size() < bytes) {
    // A length of 100000 is read as 65536 bytes and then 34464.
    const size_t piece = std::min<size_t>(kPiece, bytes - data.size());
    const size_t at = data.size();
    data.resize(at + piece);
    if (HRESULT hr = readExact(stream, data.data() + at, piece); FAILED(hr)) return hr;
  }
  *text = SysAllocStringByteLen(data.data(), bytes);
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT readValue(IStream* stream, VARTYPE expected, Variant* value) {
  uint8_t tag[2];
  if (HRESULT hr = readExact(stream, tag, 2); FAILED(hr)) return hr;
  const VARTYPE vt = static_cast<VARTYPE>(tag[0] | tag[1] << 8);
  // No conversion is tried here, so changing an entry's type in a map makes streams saved with the
  // old type unreadable.
  if (vt != expected) return STG_E_DOCFILECORRUPT;
  value->clear();
  if (vt == VT_BSTR) {
    uint32_t bytes;
    if (HRESULT hr = readU32(stream, &bytes); FAILED(hr)) return hr;
    BSTR text = nullptr;
    if (HRESULT hr = readText(stream, bytes, &text); FAILED(hr)) return hr;
    // The tag and pointer are set only once the text exists; from then on the Variant owns it.
    value->vt = VT_BSTR;
    value->bstrVal = text;
    return S_OK;
  }
  // Starting from zero clears the bytes a short scalar does not fill: a two-byte 5 gives a raw
  // value of 5.
  int64_t raw = 0;
  if (HRESULT hr = readExact(stream, &raw, detail::scalarSize(vt)); FAILED(hr)) return hr;
  value->vt = vt;
  value->llVal = raw;
  return S_OK;
}

HRESULT checkMap(PropertyMap map) {
  for (const auto& entry : map)
    if (!entry.name || !isPersistableType(entry.type)) return E_INVALIDARG;
  return S_OK;
}

}  // namespace

// Reads the version, both extents and then one value per map entry, in the order savePropertyMap
// writes them. The outputs are assigned only after everything has decoded, so a failure leaves
// them as they were.
HRESULT readPropertyStream(IStream* stream, PropertyMap map, ControlExtent* extent, std::vector<Variant>* values) {
  if (!stream || !extent || !values) return E_POINTER;
  if (HRESULT hr = checkMap(map); FAILED(hr)) return hr;
  uint32_t version;
  ControlExtent read;
  if (HRESULT hr = readU32(stream, &version); FAILED(hr)) return hr;
  if (version != kPropertyStreamVersion) return STG_E_INVALIDHEADER;
  if (HRESULT hr = readU32(stream, &read.cx); FAILED(hr)) return hr;
  if (HRESULT hr = readU32(stream, &read.cy); FAILED(hr)) return hr;
  // The stream holds no names and no count; position alone links a value to its entry. Reordering
  // the map therefore changes the format.
  std::vector<Variant> decoded(map.size());
  for (size_t i = 0; i < map.size(); ++i)
    if (HRESULT hr = readValue(stream, map[i].type, &decoded[i]); FAILED(hr)) return hr;
  *extent = read;
  *values = std::move(decoded);
  return S_OK;
}

HRESULT savePropertyMap(IDispatch* object, PropertyMap map, const ControlExtent& extent, IStream* stream) {
  if (!object || !stream) return E_POINTER;
  if (HRESULT hr = checkMap(map); FAILED(hr)) return hr;
  // Every getter runs before anything is written, so a failing one leaves
  // no half-written record behind.
  std::vector<Variant> values(map.size());
  for (size_t i = 0; i < map.size(); ++i)
    if (HRESULT hr = getProperty(object, map[i], &values[i]); FAILED(hr)) return hr;
  for (uint32_t word : {kPropertyStreamVersion, extent.cx, extent.cy})
    if (HRESULT hr = writeU32(stream, word); FAILED(hr)) return hr;
  for (const auto& value : values)
    if (HRESULT hr = writeValue(stream, value); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT loadPropertyMap(IDispatch* object, PropertyMap map, ControlExtent* extent, IStream* stream) {
  if (!object || !extent) return E_POINTER;
  std::vector<Variant> values;
  ControlExtent read;
  // A damaged or truncated stream fails here, before the object or the caller's extent has been
  // touched.
  if (HRESULT hr = readPropertyStream(stream, map, &read, &values); FAILED(hr)) return hr;
  *extent = read;
  return putAll(object, map, values);
}

HRESULT savePropertyMap(IDispatch* object, PropertyMap map, const ControlExtent& extent, IStorage* storage) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> stream;
  // STGM_CREATE replaces a stream left by an earlier save, so no old bytes remain behind a shorter
  // record.
  HRESULT hr = storage->CreateStream(kContentsStreamName, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                     stream.put());
  if (FAILED(hr)) return hr;
  if (hr = savePropertyMap(object, map, extent, stream.get()); FAILED(hr)) return hr;
  return stream->Commit(STGC_DEFAULT);
}

HRESULT loadPropertyMap(IDispatch* object, PropertyMap map, ControlExtent* extent, IStorage* storage) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(kContentsStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.put());
  if (FAILED(hr)) return hr;
  return loadPropertyMap(object, map, extent, stream.get());
}

HRESULT savePropertyMap(IDispatch* object, PropertyMap map, const ControlExtent& extent, IPropertyBag* bag) {
  if (!object || !bag) return E_POINTER;
  if (HRESULT hr = checkMap(map); FAILED(hr)) return hr;
  // As with the stream, a failing getter stops the save before the bag has been changed.
  std::vector<Variant> values(map.size());
  for (size_t i = 0; i < map.size(); ++i)
    if (HRESULT hr = getProperty(object, map[i], &values[i]); FAILED(hr)) return hr;
  Variant cx(ULONG{extent.cx}), cy(ULONG{extent.cy});
  if (HRESULT hr = bag->Write(u"_cx", &cx); FAILED(hr)) return hr;
  if (HRESULT hr = bag->Write(u"_cy", &cy); FAILED(hr)) return hr;
  for (size_t i = 0; i < map.size(); ++i)
    if (HRESULT hr = bag->Write(map[i].name, &values[i]); FAILED(hr)) return hr;
  return S_OK;
}

namespace {

// Reads `name` as `vt`. S_FALSE when the bag does not hold it.
HRESULT readBagValue(IPropertyBag* bag, const char16_t* name, VARTYPE vt, IErrorLog* errorLog, Variant* value) {
  value->clear();
  value->vt = vt;  // asks the bag for this type; no value is owned yet
  HRESULT hr = bag->Read(name, value, errorLog);
  // This is the code MemoryPropertyBag returns for an unknown name, so it is taken as absence and
  // is not logged.
  if (hr == E_INVALIDARG) {
    // The tag claims a type although no value was delivered. Resetting it avoids a clear that
    // would treat the union as, say, an owned string.
    VariantInit(value);
    return S_FALSE;
  }
  // A bag may answer with a type other than the one requested, so the result is converted when the
  // tags differ.
  if (SUCCEEDED(hr) && value->vt != vt) hr = value->changeType(vt);
  if (FAILED(hr)) {
    if (errorLog) {
      EXCEPINFO error{};
      error.scode = hr;
      errorLog->AddError(name, &error);
    }
    return hr;
  }
  return S_OK;
}

}  // namespace

HRESULT loadPropertyMap(IDispatch* object, PropertyMap map, ControlExtent* extent, IPropertyBag* bag,
                        IErrorLog* errorLog) {
  if (!object || !extent || !bag) return E_POINTER;
  if (HRESULT hr = checkMap(map); FAILED(hr)) return hr;
  // Starting from the caller's extent lets a bag without "_cx" or "_cy" keep that dimension.
  ControlExtent read = *extent;
  Variant cx, cy;
  HRESULT hr = readBagValue(bag, u"_cx", VT_UI4, errorLog, &cx);
  if (FAILED(hr)) return hr;
  // S_FALSE passes the FAILED test above, so only S_OK shows that a value was read.
  if (hr == S_OK) read.cx = cx.ulVal;
  if (hr = readBagValue(bag, u"_cy", VT_UI4, errorLog, &cy); FAILED(hr)) return hr;
  if (hr == S_OK) read.cy = cy.ulVal;

  std::vector<Variant> values(map.size());
  // Marks which entries the bag held. The others are not put, so the object keeps its current
  // values for them.
  std::vector<bool> present(map.size());
  for (size_t i = 0; i < map.size(); ++i) {
    if (hr = readBagValue(bag, map[i].name, map[i].type, errorLog, &values[i]); FAILED(hr)) return hr;
    present[i] = hr == S_OK;
  }
  *extent = read;
  for (size_t i = 0; i < map.size(); ++i)
    if (present[i])
      if (hr = putProperty(object, map[i], values[i]); FAILED(hr)) return hr;
  return S_OK;
}

}  // namespace kvx::com
