// VariantChangeType: every conversion goes through one intermediate Value
// (an exact integer, a double, a currency, a boolean, text or a date), so
// each target type needs one reader per kind rather than one per source
// type. Integers are held in 128 bits so that every 64-bit source, signed or
// not, is exact and range checks are plain comparisons.
//
// Text is read and written in the classic locale whatever the process locale
// says: a saved "1.5" must load as 1.5 on every device.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "kvx/com/dispatch.h"
#include "kvx/com/variant.h"
#include "variant_internal.h"
#include "variant_time.h"

namespace kvx::com {

namespace {

using Int = __int128;

// Which field counts depends on kind; the others keep their defaults. The text member is only a
// view into the source's string, so a Value must not outlive the VARIANT it was read from.
struct Value {
  enum Kind { Empty, Integer, Real, Currency, Boolean, Text, Date } kind = Empty;
  Int integer = 0;          // Integer; Currency in units of 1/10,000
  double real = 0;          // Real, Date
  bool single = false;      // Real that came from a VT_R4 (printed with 7 digits)
  bool boolean = false;
  std::u16string_view text;
};

// A tag without a case of its own leaves the kind at Empty, which would convert as zero or empty
// text. convertScalar therefore turns VT_NULL and VT_HRESULT away before calling this.
Value readValue(const VARIANT& v) {
  Value r;
  switch (v.vt) {
    case VT_EMPTY: r.kind = Value::Empty; break;
    // Plain char is unsigned on some platforms, so the cast is what keeps a stored -1 from being
    // read as 255.
    case VT_I1: r.kind = Value::Integer; r.integer = static_cast<int8_t>(v.cVal); break;
    case VT_UI1: r.kind = Value::Integer; r.integer = v.bVal; break;
    case VT_I2: r.kind = Value::Integer; r.integer = v.iVal; break;
    case VT_UI2: r.kind = Value::Integer; r.integer = v.uiVal; break;
    case VT_I4: case VT_INT: r.kind = Value::Integer; r.integer = v.lVal; break;
    case VT_UI4: case VT_UINT: r.kind = Value::Integer; r.integer = v.ulVal; break;
    case VT_ERROR: r.kind = Value::Integer; r.integer = v.scode; break;
    case VT_I8: r.kind = Value::Integer; r.integer = v.llVal; break;
    case VT_UI8: r.kind = Value::Integer; r.integer = v.ullVal; break;
    case VT_R4: r.kind = Value::Real; r.real = v.fltVal; r.single = true; break;
    case VT_R8: r.kind = Value::Real; r.real = v.dblVal; break;
    case VT_DATE: r.kind = Value::Date; r.real = v.date; break;
    case VT_CY: r.kind = Value::Currency; r.integer = v.cyVal.int64; break;
    // Any nonzero pattern counts as true, not just VARIANT_TRUE, so a stored 1 later converts to
    // the number -1.
    case VT_BOOL: r.kind = Value::Boolean; r.boolean = v.boolVal != 0; break;
    case VT_BSTR: r.kind = Value::Text; r.text = bstrView(v.bstrVal); break;
    default: break;
  }
  return r;
}

// Rounds half to even, as the original does for every conversion to an
// integer. False when the result cannot be an integer of 64 bits or fewer.
bool roundToInteger(double d, Int* out) {
  if (!std::isfinite(d)) return false;
  const double r = std::nearbyint(d);  // the default rounding mode is to nearest, ties to even
  // The bounds lie just outside the unsigned 64-bit maximum of about 1.845e19, so the cast to 128
  // bits is always defined. The exact limits of the target type are checked later, by storeInteger
  // or toCurrency.
  if (r < -1.9e19 || r > 1.9e19) return false;
  *out = static_cast<Int>(r);
  return true;
}

// Currency units / 10,000, half to even.
Int currencyToInteger(Int units) {
  // Division truncates toward zero and the remainder takes the sign of the units, hence the
  // separate sign. 25000 units (2.5) give q = 2 with rem = 5000, and an even q stays 2; -35000
  // (-3.5) gives q = -3, which is odd and moves to -4.
  Int q = units / 10000, rem = units % 10000;
  if (rem < 0) rem = -rem;
  const int sign = units < 0 ? -1 : 1;
  if (rem > 5000 || (rem == 5000 && (q % 2 != 0))) q += sign;
  return q;
}

std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

// Reads a number written in the classic locale. Integers stay exact.
bool parseNumber(std::u16string_view text, Value* out) {
  text = trim(text);
  if (text.empty() || text.size() > 400) return false;
  std::string ascii;
  for (char16_t c : text) {
    // Refusing everything above 0x7F makes the narrowing cast on the next line lossless.
    if (c > 0x7F) return false;
    ascii += static_cast<char>(c);
  }
  const char* begin = ascii.data();
  const char* end = begin + ascii.size();
  // std::from_chars accepts a minus sign but no leading plus, so a plus has to be skipped by hand.
  if (*begin == '+') ++begin;
  if (begin == end || *begin == '+') return false;
  // An exact integer first.
  uint64_t magnitude;
  const bool negative = *begin == '-';
  // The sign is taken off first so that the magnitude can use all 64 unsigned bits:
  // "18446744073709551615" stays exact. The whole text must be consumed: "1.5" stops at the point,
  // and more digits than 64 bits can hold report an error, so both fall through to the double
  // below.
  if (auto [p, ec] = std::from_chars(begin + negative, end, magnitude); ec == std::errc() && p == end) {
    out->kind = Value::Integer;
    out->integer = negative ? -static_cast<Int>(magnitude) : static_cast<Int>(magnitude);
    return true;
  }
  double d;
  if (auto [p, ec] = std::from_chars(begin, end, d, std::chars_format::general); p != end ||
      (ec != std::errc() && ec != std::errc::result_out_of_range))
    return false;
  out->kind = Value::Real;
  out->real = d;  // out of range gives +-HUGE_VAL: an overflow later
  return true;
}

// Folds only A to Z, which is enough for the two words toBoolean compares and does not depend on
// the process locale.
bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Gives the exact or rounded integer without regard to the target's width; storeInteger does the
// range check. Currency, real and date values round half to even, so 2.5 gives 2 and 3.5 gives 4.
HRESULT toInteger(const Value& v, Int* out) {
  switch (v.kind) {
    case Value::Empty: *out = 0; return S_OK;
    case Value::Integer: *out = v.integer; return S_OK;
    // True is -1, matching VARIANT_TRUE, whose bits are all set.
    case Value::Boolean: *out = v.boolean ? -1 : 0; return S_OK;
    case Value::Currency: *out = currencyToInteger(v.integer); return S_OK;
    case Value::Real:
    case Value::Date: return roundToInteger(v.real, out) ? S_OK : DISP_E_OVERFLOW;
    case Value::Text: {
      Value number;
      if (!parseNumber(v.text, &number)) return DISP_E_TYPEMISMATCH;
      // parseNumber yields only Integer or Real, so this recursion goes one level deep.
      return toInteger(number, out);
    }
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT toReal(const Value& v, double* out) {
  switch (v.kind) {
    case Value::Empty: *out = 0; return S_OK;
    // Integers beyond 2^53 in magnitude may be rounded here, since a double has 53 significant
    // bits.
    case Value::Integer: *out = static_cast<double>(v.integer); return S_OK;
    case Value::Boolean: *out = v.boolean ? -1 : 0; return S_OK;
    case Value::Currency: *out = static_cast<double>(v.integer) / 10000.0; return S_OK;
    case Value::Real:
    case Value::Date: *out = v.real; return S_OK;
    case Value::Text: {
      Value number;
      if (!parseNumber(v.text, &number)) return DISP_E_TYPEMISMATCH;
      return toReal(number, out);
    }
  }
  return DISP_E_TYPEMISMATCH;
}

// The result is in units of 1/10,000. Each path that computes a new amount ends at the 64-bit
// check, while a value that is already currency is passed through.
HRESULT toCurrency(const Value& v, Int* out) {
  if (v.kind == Value::Currency) {
    *out = v.integer;
    return S_OK;
  }
  if (v.kind == Value::Integer || v.kind == Value::Boolean || v.kind == Value::Empty) {
    Int i;
    // The result code can be ignored because toInteger has no failing path for these three kinds.
    // The product below cannot overflow either: a 64-bit integer times 10,000 fits easily in 128
    // bits.
    toInteger(v, &i);
    *out = i * 10000;
  } else if (v.kind == Value::Text) {
    Value number;
    if (!parseNumber(v.text, &number)) return DISP_E_TYPEMISMATCH;
    return toCurrency(number, out);
  } else {
    // Scaling comes before rounding so that four decimals survive: 1.23456 becomes 12345.6 and
    // then 12346 units, which is 1.2346.
    if (!roundToInteger(v.real * 10000.0, out)) return DISP_E_OVERFLOW;
  }
  // The largest whole amount that fits is 922337203685477; one more gives 9223372036854780000
  // units, above the 64-bit maximum of 9223372036854775807.
  if (*out < std::numeric_limits<int64_t>::min() || *out > std::numeric_limits<int64_t>::max()) return DISP_E_OVERFLOW;
  return S_OK;
}

// Text is tried as the words True and False in any case, then as a number, so "0.5" is true and
// "0" is false. Integer, Currency and Empty share the last test, which works for Empty because its
// integer field stays 0.
HRESULT toBoolean(const Value& v, bool* out) {
  if (v.kind == Value::Boolean) {
    *out = v.boolean;
    return S_OK;
  }
  if (v.kind == Value::Text) {
    const auto text = trim(v.text);
    if (equalsIgnoringCase(text, u"True")) return *out = true, S_OK;
    if (equalsIgnoringCase(text, u"False")) return *out = false, S_OK;
    Value number;
    if (!parseNumber(text, &number)) return DISP_E_TYPEMISMATCH;
    return toBoolean(number, out);
  }
  if (v.kind == Value::Real || v.kind == Value::Date) {
    *out = v.real != 0;
    return S_OK;
  }
  *out = v.integer != 0;
  return S_OK;
}

// Copies char by char, which is correct only for ASCII; the number formatters here produce nothing
// else.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string integerText(Int i) {
  if (i == 0) return "0";
  std::string s;
  const bool negative = i < 0;
  // Negating after the conversion to unsigned is defined even for the lowest 128-bit value, whose
  // positive counterpart does not fit in Int.
  unsigned __int128 m = negative ? -static_cast<unsigned __int128>(i) : static_cast<unsigned __int128>(i);
  while (m) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  }
  return negative ? "-" + s : s;
}

std::string realText(double d, int digits) {
  if (d == 0) d = 0;  // no "-0"
  char buffer[64];
  // The precision counts significant digits, not decimals, and the general format switches to an
  // exponent for very large or very small values.
  auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, digits);
  std::string s(buffer, ec == std::errc() ? p : buffer);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

// Pads to at least five digits so that one remains before the four decimals. 15000 splits into "1"
// and "5000" and gives "1.5"; 5 becomes "00005" and gives "0.0005". A whole amount loses its point
// along with its zeros.
std::string currencyText(Int units) {
  std::string s = integerText(units < 0 ? -units : units);
  while (s.size() < 5) s.insert(s.begin(), '0');
  std::string fraction = s.substr(s.size() - 4);
  s.resize(s.size() - 4);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) s += "." + fraction;
  return units < 0 ? "-" + s : s;
}

HRESULT toText(const Value& v, USHORT flags, std::u16string* out) {
  switch (v.kind) {
    case Value::Empty: out->clear(); return S_OK;
    case Value::Integer: *out = widen(integerText(v.integer)); return S_OK;
    // A float widened to double shows digits it never had: 0.1f is about 0.100000001490116 at 15
    // digits, but prints as "0.1" at 7.
    case Value::Real: *out = widen(realText(v.real, v.single ? 7 : 15)); return S_OK;
    case Value::Currency: *out = widen(currencyText(v.integer)); return S_OK;
    case Value::Boolean:
      if (flags & VARIANT_ALPHABOOL) *out = v.boolean ? u"True" : u"False";
      else *out = v.boolean ? u"-1" : u"0";
      return S_OK;
    case Value::Date:
      *out = detail::dateToText(v.real);
      // dateToText reports a date out of range by returning empty text, which becomes an overflow
      // here.
      return out->empty() ? DISP_E_OVERFLOW : S_OK;
    case Value::Text: *out = v.text; return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT toDate(const Value& v, double* out) {
  if (v.kind == Value::Text) {
    if (detail::dateFromText(v.text, out)) return S_OK;
    return DISP_E_TYPEMISMATCH;
  }
  if (HRESULT hr = toReal(v, out); FAILED(hr)) return hr;
  // A NaN fails both comparisons and so ends as an overflow too.
  return *out >= detail::kMinDate && *out < detail::kMaxDate ? S_OK : DISP_E_OVERFLOW;
}

// Both limits are compared as 128-bit integers, so signed and unsigned targets need no special
// care: 300 into a VT_UI1 and -1 into a VT_UI4 both overflow. The field is written only once the
// value is known to fit.
template <class T>
HRESULT storeInteger(const Value& v, T* field) {
  Int i;
  if (HRESULT hr = toInteger(v, &i); FAILED(hr)) return hr;
  if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) return DISP_E_OVERFLOW;
  *field = static_cast<T>(i);
  return S_OK;
}

// Converts a plain value (not BYREF, not an object) into `result`.
HRESULT convertScalar(const VARIANT& source, USHORT flags, VARTYPE vt, VARIANT* result) {
  if (source.vt == VT_NULL || source.vt == VT_HRESULT) return DISP_E_TYPEMISMATCH;
  // An error code converts only to and from the 32-bit integers.
  if (source.vt == VT_ERROR && vt != VT_I4 && vt != VT_UI4 && vt != VT_ERROR) return DISP_E_TYPEMISMATCH;
  const Value v = readValue(source);
  // The tag is set before the value is known to convert, so after a failure the result may carry a
  // tag without a matching value. VariantChangeType resets it in that case.
  result->vt = vt;
  switch (vt) {
    // The cast selects the limits of int8_t, -128 to 127, whatever the signedness of plain char.
    case VT_I1: return storeInteger(v, reinterpret_cast<int8_t*>(&result->cVal));
    case VT_UI1: return storeInteger(v, &result->bVal);
    case VT_I2: return storeInteger(v, &result->iVal);
    case VT_UI2: return storeInteger(v, &result->uiVal);
    case VT_I4: case VT_INT: return storeInteger(v, &result->lVal);
    case VT_UI4: case VT_UINT: return storeInteger(v, &result->ulVal);
    case VT_I8: return storeInteger(v, &result->llVal);
    case VT_UI8: return storeInteger(v, &result->ullVal);
    case VT_ERROR:
      if (v.kind != Value::Integer) return DISP_E_TYPEMISMATCH;
      // The range covers signed and unsigned 32-bit spellings of the same code: 2147500037 and
      // -2147467259 both store 0x80004005.
      if (v.integer < std::numeric_limits<int32_t>::min() || v.integer > std::numeric_limits<uint32_t>::max())
        return DISP_E_OVERFLOW;
      result->scode = static_cast<SCODE>(static_cast<uint32_t>(v.integer));
      return S_OK;
    case VT_R4: {
      double d;
      if (HRESULT hr = toReal(v, &d); FAILED(hr)) return hr;
      // Only finite values are measured against the float range. An infinity or NaN already held
      // by a floating source is carried over, while one that came from text is refused on the next
      // line.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      if (!std::isfinite(d) && v.kind == Value::Text) return DISP_E_OVERFLOW;
      result->fltVal = static_cast<float>(d);
      return S_OK;
    }
    case VT_R8: {
      if (HRESULT hr = toReal(v, &result->dblVal); FAILED(hr)) return hr;
      if (!std::isfinite(result->dblVal) && v.kind == Value::Text) return DISP_E_OVERFLOW;
      return S_OK;
    }
    case VT_CY: {
      Int units;
      if (HRESULT hr = toCurrency(v, &units); FAILED(hr)) return hr;
      result->cyVal.int64 = static_cast<int64_t>(units);
      return S_OK;
    }
    case VT_DATE: return toDate(v, &result->date);
    case VT_BOOL: {
      bool b;
      if (HRESULT hr = toBoolean(v, &b); FAILED(hr)) return hr;
      result->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    case VT_BSTR: {
      std::u16string text;
      if (HRESULT hr = toText(v, flags, &text); FAILED(hr)) return hr;
      // The new string belongs to the result, which hands it to the caller's target on success.
      result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      return result->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// An object converts to another interface of itself, or (unless
// VARIANT_NOVALUEPROP) through the value of its default property.
HRESULT convertObject(const VARIANT& source, USHORT flags, VARTYPE vt, VARIANT* result) {
  IUnknown* object = source.punkVal;
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    result->vt = vt;
    // A null object stays null under the new tag; there is nothing to query.
    if (!object) {
      result->punkVal = nullptr;
      return S_OK;
    }
    // A successful QueryInterface adds a reference, and that reference is the one the result owns.
    const HRESULT hr = object->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch,
                                              reinterpret_cast<void**>(&result->punkVal));
    return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
  }
  if (!object || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
  IDispatch* dispatch = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return DISP_E_TYPEMISMATCH;
  Variant value;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  HRESULT hr = dispatch->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                                nullptr, nullptr);
  // The property value is already in hand, so the queried interface is released before the checks
  // that may return early.
  dispatch->Release();
  if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
  if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;  // no chains
  return convertScalar(value, flags, vt, result);
}

}  // namespace

// The conversion is built in a local result and moved to the target at the very end. The target
// may therefore be the source itself, and a conversion that fails leaves it as it was.
HRESULT VariantChangeType(VARIANTARG* target, const VARIANTARG* source, USHORT flags, VARTYPE vt) {
  if (!target || !source) return E_INVALIDARG;
  if (vt & (VT_BYREF | VT_ARRAY)) return DISP_E_BADVARTYPE;
  Variant plain;  // the source with one level of BYREF followed
  if (HRESULT hr = VariantCopyInd(&plain, source); FAILED(hr)) return hr;

  Variant result;
  HRESULT hr = S_OK;
  // Equal tags are copied without passing through Value, so nothing is rounded or reformatted.
  // This test comes first, so VT_NULL to VT_NULL succeeds although VT_NULL converts to little
  // else.
  if (plain.vt == vt) {
    hr = VariantCopy(&result, &plain);
  } else if (vt == VT_EMPTY) {
    // cleared below
  } else if (vt == VT_NULL) {
    hr = plain.vt == VT_EMPTY ? S_OK : DISP_E_TYPEMISMATCH;
    result.vt = VT_NULL;
  } else if (plain.vt == VT_UNKNOWN || plain.vt == VT_DISPATCH) {
    hr = convertObject(plain, flags, vt, &result);
  } else if (!detail::isKnownValueType(vt) || vt == VT_HRESULT) {
    hr = DISP_E_BADVARTYPE;
  } else {
    hr = convertScalar(plain, flags, vt, &result);
  }
  if (FAILED(hr)) {
    // Nothing owned was stored on failure (a failed QueryInterface stores
    // null), so only the tag needs resetting.
    VariantInit(&result);
    return hr;
  }
  // Whatever the target owned is let go only now, once the conversion has succeeded. If clearing
  // fails, the new value is not stored.
  if (HRESULT clear = VariantClear(target); FAILED(clear)) return clear;
  *static_cast<VARIANT*>(target) = result.detach();
  return S_OK;
}

}  // namespace kvx::com
