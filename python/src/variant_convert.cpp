// The conversions, with dates through the runtime's own DATE arithmetic.
#include "variant_convert.h"

#include <limits>

#include "dispatch_object.h"
#include "kvx/com/com_ptr.h"
#include "kvx/com/dispatch.h"

namespace py = pybind11;

namespace kvx::python {
namespace {

using namespace kvx::com;

// Translates values between Python and COM VARIANTs in both directions. toVariant tests the Python
// type in a fixed order and builds an owned Variant; fromVariant switches on the VARIANT's type
// tag and builds a Python object. Dates pass through a LocalTime on either path, and COM objects
// are taken out of or wrapped in a DispatchObject.
py::object datetimeModule() {
  // Never released: a static object would be let go after the interpreter
  // has finished.
  static py::object* module = new py::object(py::module_::import("datetime"));
  return *module;
}

Variant fromDatetime(py::handle value, bool isDatetime) {
  kvx::platform::LocalTime time{};
  time.year = value.attr("year").cast<uint16_t>();
  time.month = value.attr("month").cast<uint16_t>();
  time.day = value.attr("day").cast<uint16_t>();
  if (isDatetime) {
    time.hour = value.attr("hour").cast<uint16_t>();
    time.minute = value.attr("minute").cast<uint16_t>();
    time.second = value.attr("second").cast<uint16_t>();
    // Only whole milliseconds are kept, so 123456 microseconds become 123 and read back as 123000.
    time.milliseconds = static_cast<uint16_t>(value.attr("microsecond").cast<int>() / 1000);
  }
  DATE date = 0;
  // For a plain date the clock fields stay zero, so date(2000, 1, 1) gives 36526.0, its midnight;
  // a datetime at noon that day gives 36526.5.
  if (!SystemTimeToVariantTime(time, &date)) throw py::value_error("the date is outside what a DATE holds");
  return Variant::fromDate(date);
}

py::object toDatetime(DATE date) {
  kvx::platform::LocalTime time{};
  if (!VariantTimeToSystemTime(date, &time)) throw py::value_error("the DATE is outside what datetime holds");
  return datetimeModule().attr("datetime")(time.year, time.month, time.day, time.hour, time.minute, time.second,
                                           time.milliseconds * 1000);
}

py::object wrapObject(IDispatch* object) {
  if (!object) return py::none();
  return wrapDispatch(DispatchObject(DispatchClient(object)));
}

}  // namespace

Variant toVariant(py::handle value) {
  if (value.is_none()) return Variant();
  // Must come before the int test: Python's bool is a subclass of int, so True would otherwise go
  // out as the number 1.
  if (py::isinstance<py::bool_>(value)) return Variant(value.cast<bool>());
  if (py::isinstance<py::int_>(value)) {
    const long long number = value.cast<long long>();
    // 2147483647 still fits a LONG and goes out as VT_I4; 2147483648 takes the VT_I8 path below.
    if (number >= std::numeric_limits<LONG>::min() && number <= std::numeric_limits<LONG>::max())
      return Variant(static_cast<LONG>(number));
    Variant wide;
    wide.vt = VT_I8;
    wide.llVal = number;
    return wide;
  }
  if (py::isinstance<py::float_>(value)) return Variant(value.cast<double>());
  if (py::isinstance<py::str>(value)) return Variant::fromUtf8(value.cast<std::string>());
  if (py::isinstance<DispatchObject>(value)) return Variant(value.cast<DispatchObject&>().object());
  py::object datetime = datetimeModule();
  // datetime is a subclass of date, so it is tested first; the other order would lose the time of
  // day.
  if (py::isinstance(value, datetime.attr("datetime"))) return fromDatetime(value, true);
  if (py::isinstance(value, datetime.attr("date"))) return fromDatetime(value, false);
  throw py::type_error("cannot pass a " + std::string(py::str(value.get_type().attr("__name__"))) +
                       " to a COM member");
}

py::object fromVariant(const VARIANT& value) {
  if (value.vt & VT_BYREF) {
    // The copy follows the reference and owns the result, which stays valid while the recursive
    // call converts it.
    Variant owned;
    if (FAILED(VariantCopyInd(&owned, &value))) throw py::type_error("a by-reference value that cannot be read");
    return fromVariant(owned);
  }
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: return py::none();
    case VT_BOOL: return py::bool_(value.boolVal != VARIANT_FALSE);
    case VT_I1: return py::int_(value.cVal);
    case VT_UI1: return py::int_(value.bVal);
    case VT_I2: return py::int_(value.iVal);
    case VT_UI2: return py::int_(value.uiVal);
    case VT_I4: return py::int_(value.lVal);
    case VT_UI4: return py::int_(value.ulVal);
    case VT_INT: return py::int_(value.intVal);
    case VT_UINT: return py::int_(value.uintVal);
    case VT_I8: return py::int_(value.llVal);
    case VT_UI8: return py::int_(value.ullVal);
    // The unsigned cast makes a failure code positive: 0x80004005 reads as 2147500037, not
    // -2147467259.
    case VT_ERROR: return py::int_(static_cast<uint32_t>(value.scode));
    case VT_R4: return py::float_(value.fltVal);
    case VT_R8: return py::float_(value.dblVal);
    // A currency is an integer scaled by 10000, so a stored 12345 reads as 1.2345.
    case VT_CY: return py::float_(static_cast<double>(value.cyVal.int64) / 10000.0);
    case VT_BSTR: return py::str(bstrToUtf8(value.bstrVal));
    case VT_DATE: return toDatetime(value.date);
    case VT_DISPATCH: return wrapObject(value.pdispVal);
    case VT_UNKNOWN: {
      if (!value.punkVal) return py::none();
      ComPtr<IDispatch> dispatch;
      if (FAILED(value.punkVal->QueryInterface(IDispatch::iid, dispatch.putVoid())))
        throw py::type_error("an object without IDispatch cannot be used from Python");
      return wrapObject(dispatch.get());
    }
    default: {
      // A type without a case of its own is read as text if the runtime can convert it to a BSTR.
      Variant text;
      if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) return py::str(bstrToUtf8(text.bstrVal));
      throw py::type_error("a COM value of type " + std::to_string(value.vt) + " has no Python form");
    }
  }
}

}  // namespace kvx::python
