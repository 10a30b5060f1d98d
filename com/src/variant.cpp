/*
 * Manages what a VARIANT owns, a string or an interface reference, through C-style functions and
 * the Variant class built on them. Copies are made in a temporary first, then the target is
 * cleared and the temporary moved in by plain assignment, so a failure leaves the target as it
 * was. By-reference values are borrowed: clearing doesn't free what they point to, and
 * VariantCopyInd turns them into owned values.
 */
#include "kvx/com/variant.h"

#include <cstring>
#include <utility>

#include "kvx/com/dispatch.h"
#include "variant_internal.h"

namespace kvx::com {

using detail::isKnownType;
using detail::scalarSize;

// Overwrites without releasing, so it suits raw memory or a value whose contents have moved
// elsewhere; use VariantClear for an owned value.
void VariantInit(VARIANTARG* value) {
  value->vt = VT_EMPTY;
  value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
  value->llVal = 0;
}

HRESULT VariantClear(VARIANTARG* value) {
  if (!value) return E_INVALIDARG;
  // With an unknown type there's no telling what the value owns, so it is left untouched.
  if (!isKnownType(value->vt)) return DISP_E_BADVARTYPE;
  // The whole vt is compared, so VT_BYREF | VT_BSTR takes the default branch and the caller's
  // string survives.
  switch (value->vt) {
    case VT_BSTR:
      SysFreeString(value->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      // Also right for VT_DISPATCH: the pointers share the union's storage, and IDispatch derives
      // from IUnknown.
      if (value->punkVal) value->punkVal->Release();
      break;
    default:
      break;
  }
  VariantInit(value);
  return S_OK;
}

namespace {

// Fills `target` (already empty) with a copy of the plain value `source`.
HRESULT copyValue(VARIANT* target, const VARIANT& source) {
  VARIANT copy = source;
  if (source.vt == VT_BSTR && source.bstrVal) {
    // Copying by byte length keeps embedded zeros and odd lengths. A null string skips this and
    // stays null.
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(source.bstrVal), SysStringByteLen(source.bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if ((source.vt == VT_UNKNOWN || source.vt == VT_DISPATCH) && source.punkVal) {
    source.punkVal->AddRef();
  }
  *target = copy;
  return S_OK;
}

}  // namespace

HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source) {
  if (!target || !source) return E_INVALIDARG;
  if (target == source) return S_OK;
  if (!isKnownType(source->vt)) return DISP_E_BADVARTYPE;
  VARIANT copy;
  VariantInit(&copy);
  if (HRESULT hr = copyValue(&copy, *source); FAILED(hr)) return hr;
  // A target of unknown type can't be cleared. The finished copy is then released, or its string
  // or reference would leak.
  if (HRESULT hr = VariantClear(target); FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *target = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* target, const VARIANTARG* source) {
  if (!target || !source) return E_INVALIDARG;
  if (!(source->vt & VT_BYREF)) return VariantCopy(target, source);
  if (!isKnownType(source->vt)) return DISP_E_BADVARTYPE;
  if (!source->byref) return E_INVALIDARG;
  const VARTYPE base = source->vt & ~VT_BYREF;
  VARIANT value;
  VariantInit(&value);
  if (base == VT_VARIANT) {
    // The inner variant must hold a plain value, so following references ends after one step.
    if (source->pvarVal->vt & VT_BYREF) return E_INVALIDARG;  // one level only
    if (HRESULT hr = VariantCopy(&value, source->pvarVal); FAILED(hr)) return hr;
  } else {
    // Only borrows the string or interface pointer, so it must not be cleared; copyValue makes the
    // owned copy.
    VARIANT plain;
    VariantInit(&plain);
    plain.vt = base;
    if (base == VT_BSTR) {
      plain.bstrVal = *source->pbstrVal;
    } else if (base == VT_UNKNOWN || base == VT_DISPATCH) {
      plain.punkVal = *source->ppunkVal;
    } else {
      // Reads just as many bytes as the type has, as the referenced variable may be no larger: 2
      // for VT_I2. The rest stays zero from VariantInit.
      std::memcpy(&plain.llVal, source->byref, scalarSize(base));
    }
    if (HRESULT hr = copyValue(&value, plain); FAILED(hr)) return hr;
  }
  if (HRESULT hr = VariantClear(target); FAILED(hr)) {
    VariantClear(&value);
    return hr;
  }
  *target = value;
  return S_OK;
}

// --- Variant -------------------------------------------------------------

Variant::Variant(const Variant& other) : Variant() { VariantCopy(this, &other); }
Variant::Variant(const VARIANT& other) : Variant() { VariantCopy(this, &other); }
// Takes over the contents and empties the source, so they are released once.
Variant::Variant(Variant&& other) noexcept : VARIANT(other) { VariantInit(&other); }

Variant& Variant::operator=(const Variant& other) {
  VariantCopy(this, &other);
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  // Without this test, a self-move would clear the value before reading it.
  if (this != &other) {
    VariantClear(this);
    static_cast<VARIANT&>(*this) = other;
    VariantInit(&other);
  }
  return *this;
}

Variant::~Variant() { VariantClear(this); }

Variant::Variant(SHORT value) : Variant() {
  vt = VT_I2;
  iVal = value;
}
Variant::Variant(LONG value) : Variant() {
  vt = VT_I4;
  lVal = value;
}
Variant::Variant(ULONG value) : Variant() {
  vt = VT_UI4;
  ulVal = value;
}
Variant::Variant(FLOAT value) : Variant() {
  vt = VT_R4;
  fltVal = value;
}
Variant::Variant(DOUBLE value) : Variant() {
  vt = VT_R8;
  dblVal = value;
}
Variant::Variant(bool value) : Variant() {
  vt = VT_BOOL;
  // VARIANT_TRUE is -1, all bits set, and not the 1 a plain conversion would store.
  boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}
Variant::Variant(std::u16string_view text) : Variant() {
  vt = VT_BSTR;
  // Passing the length keeps zeros inside the text.
  bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
Variant::Variant(IUnknown* object) : Variant() {
  vt = VT_UNKNOWN;
  punkVal = object;
  if (object) object->AddRef();
}
Variant::Variant(IDispatch* object) : Variant() {
  vt = VT_DISPATCH;
  pdispVal = object;
  if (object) object->AddRef();
}

// DATE is a double, so a constructor couldn't tell it from the VT_R8 one.
Variant Variant::fromDate(DATE value) {
  Variant result;
  result.vt = VT_DATE;
  result.date = value;
  return result;
}

Variant Variant::fromUtf8(std::string_view text) {
  Variant result;
  result.vt = VT_BSTR;
  result.bstrVal = bstrFromUtf8(text);
  return result;
}

HRESULT Variant::changeType(VARTYPE type) { return VariantChangeType(this, this, 0, type); }

// Ownership passes to the caller, who must call VariantClear, since a plain VARIANT has no
// destructor.
VARIANT Variant::detach() {
  VARIANT value = *this;
  VariantInit(this);
  return value;
}

}  // namespace kvx::com
