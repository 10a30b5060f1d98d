// The interface of the sample control: an in-process server built only for
// the tests, which drive it the way a host drives a real control.
//
// ISampleControl (dual):
//   Caption  dispid 1  text, get/put           saved
//   Count    dispid 2  32-bit, get/put         saved; a negative value is
//                      refused with E_INVALIDARG and error information
//   Measure  dispid 3  (text [in], length [out] 32-bit) -> [retval] text:
//                      the result is Caption + ": " + text, the length is
//                      the text's; fires Measured(text, length)
//   Echo     dispid 4  (value [in] VARIANT) -> [retval] VARIANT: the value
//                      as it arrived (for a host's type conversions)
//   TypeOf   dispid 5  (value [in] VARIANT) -> [retval] 32-bit: the type
//                      tag the value arrived with
//   Instances dispid 6 32-bit, get: how many sample controls live in the
//                      server, so that a host can show it releases what
//                      it holds
// _ISampleControlEvents: Measured dispid 1 (text, length 32-bit)
#pragma once

#include "kvx/com/dispatch.h"

namespace kvx::com::sample {

inline constexpr CLSID kSampleControlClsid{0x2F7A1C01, 0x5D3E, 0x4B8A, {0x91, 0x0C, 0x6E, 0x2B, 0x44, 0x71, 0x90, 0xA1}};
inline constexpr IID kSampleEventsIid{0x2F7A1C03, 0x5D3E, 0x4B8A, {0x91, 0x0C, 0x6E, 0x2B, 0x44, 0x71, 0x90, 0xA1}};
inline constexpr GUID kSampleTypeLib{0x2F7A1C04, 0x5D3E, 0x4B8A, {0x91, 0x0C, 0x6E, 0x2B, 0x44, 0x71, 0x90, 0xA1}};
inline constexpr CLSID kSamplePropertyPage{0x2F7A1C05, 0x5D3E, 0x4B8A, {0x91, 0x0C, 0x6E, 0x2B, 0x44, 0x71, 0x90, 0xA1}};
inline constexpr char16_t kSampleProgId[] = u"KvxTest.SampleControl.1";
inline constexpr char16_t kSampleVersionIndependentProgId[] = u"KvxTest.SampleControl";

inline constexpr DISPID kCaptionDispid = 1;
inline constexpr DISPID kCountDispid = 2;
inline constexpr DISPID kMeasureDispid = 3;
inline constexpr DISPID kEchoDispid = 4;
inline constexpr DISPID kTypeOfDispid = 5;
inline constexpr DISPID kInstancesDispid = 6;
inline constexpr DISPID kMeasuredDispid = 1;

struct ISampleControl : IDispatch {
  static constexpr IID iid{0x2F7A1C02, 0x5D3E, 0x4B8A, {0x91, 0x0C, 0x6E, 0x2B, 0x44, 0x71, 0x90, 0xA1}};
  virtual HRESULT get_Caption(BSTR* caption) = 0;
  virtual HRESULT put_Caption(BSTR caption) = 0;
  virtual HRESULT get_Count(LONG* count) = 0;
  virtual HRESULT put_Count(LONG count) = 0;
  virtual HRESULT Measure(BSTR text, LONG* length, BSTR* result) = 0;
  virtual HRESULT Echo(VARIANT value, VARIANT* result) = 0;
  virtual HRESULT TypeOf(VARIANT value, LONG* vt) = 0;
  virtual HRESULT get_Instances(LONG* count) = 0;

protected:
  ~ISampleControl() = default;
};

}  // namespace kvx::com::sample
