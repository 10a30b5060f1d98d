// IPicFmt: the dual interface of the picture format object, with the
// identifiers hosts and the property pages use to reach it.
//
// Members are declared in dispatch-identifier order (a property's get
// before its put), which is also their slot order. Every member with a
// method tag records its outcome in LastError/LastErrorID and returns it
// only at ErrorLevel FM_ERROR_HIGH; a text output belongs to the caller and
// any string already in it is released first. Booleans are not used: the
// flag getters give 32-bit values.
#pragma once

#include "kvx/com/dispatch.h"

namespace kvx::fmtengine {

using com::BSTR;
using com::CLSID;
using com::DOUBLE;
using com::FLOAT;
using com::GUID;
using com::HRESULT;
using com::IID;
using com::LONG;
using com::SHORT;

// The type library, class, event and interface identifiers share everything but the last digits of
// their first field (98D1, 98E2, 98E3, and 98E1 for IPicFmt::iid), so they are easily confused.
// Hosts keep these values in their own binaries and registrations; changing one cuts them off.
inline constexpr GUID kPicFmtTypeLib{0x960D98D1, 0xB1A3, 0x11D4, {0x89, 0x91, 0x00, 0x50, 0x04, 0x1C, 0xBA, 0x87}};
inline constexpr CLSID kPicFmtClsid{0x960D98E2, 0xB1A3, 0x11D4, {0x89, 0x91, 0x00, 0x50, 0x04, 0x1C, 0xBA, 0x87}};
inline constexpr IID kPicFmtEventsIid{0x960D98E3, 0xB1A3, 0x11D4, {0x89, 0x91, 0x00, 0x50, 0x04, 0x1C, 0xBA, 0x87}};
// The two page identifiers differ from the group above in the second field too: B1A4, not B1A3.
inline constexpr CLSID kFormatEditPropPageClsid{
    0xC6D09517, 0xB1A4, 0x11D4, {0x89, 0x91, 0x00, 0x50, 0x04, 0x1C, 0xBA, 0x87}};
inline constexpr CLSID kFormatSymbolsClsid{0xC6D09518, 0xB1A4, 0x11D4, {0x89, 0x91, 0x00, 0x50, 0x04, 0x1C, 0xBA, 0x87}};

inline constexpr char16_t kPicFmtProgId[] = u"Velmora.PicFormat.1";
inline constexpr char16_t kPicFmtVersionIndependentProgId[] = u"Velmora.PicFormat";

// The trailing numbers are dispatch identifiers. A get and its put share one, because a dispatch
// call carries a flag telling them apart; so 37 identifiers cover 45 slots. Clients bound to the
// table call by slot, so inserting, removing or reordering a member breaks them.
struct IPicFmt : com::IDispatch {
  static constexpr IID iid{0x960D98E1, 0xB1A3, 0x11D4, {0x89, 0x91, 0x00, 0x50, 0x04, 0x1C, 0xBA, 0x87}};

  virtual HRESULT SetFormatInfo(BSTR bstrPicMask, LONG PicFlags) = 0;                     // 1
  virtual HRESULT get_RawPicMask(BSTR* pVal) = 0;                                          // 2
  virtual HRESULT get_PicMask(BSTR* pVal) = 0;                                             // 3
  virtual HRESULT put_PicMask(BSTR newVal) = 0;                                            // 3
  virtual HRESULT get_PicFlags(LONG* pVal) = 0;                                            // 4
  virtual HRESULT put_PicFlags(LONG newVal) = 0;                                           // 4
  virtual HRESULT get_FormatType(SHORT* pVal) = 0;                                         // 5
  virtual HRESULT get_FormatMode(SHORT* pVal) = 0;                                         // 6
  virtual HRESULT GetTotalChars(SHORT* pTotalChars) = 0;                                   // 7
  virtual HRESULT GetMaxChars(SHORT* pMaxChars) = 0;                                       // 8
  virtual HRESULT GetMinChars(SHORT* pMinChars) = 0;                                       // 9
  virtual HRESULT get_Truncate(LONG* pVal) = 0;                                            // 10
  virtual HRESULT get_Trim(LONG* pVal) = 0;                                                // 11
  virtual HRESULT get_Signed(LONG* pVal) = 0;                                              // 12
  virtual HRESULT get_NoPlusSign(LONG* pVal) = 0;                                          // 13
  virtual HRESULT get_DecimalChars(SHORT* pVal) = 0;                                       // 14
  virtual HRESULT get_DecimalCharacter(BSTR* pVal) = 0;                                    // 15
  virtual HRESULT put_DecimalCharacter(BSTR newVal) = 0;                                   // 15
  virtual HRESULT get_SeparatorCharacter(BSTR* pVal) = 0;                                  // 16
  virtual HRESULT put_SeparatorCharacter(BSTR newVal) = 0;                                 // 16
  virtual HRESULT get_CurrencyString(BSTR* pVal) = 0;                                      // 17
  // The new text does not alter GetTotalChars until the mask is parsed again, for instance by
  // SetFormatInfo. put_MaskEscapeCharacter parses by itself.
  virtual HRESULT put_CurrencyString(BSTR newVal) = 0;                                     // 17
  virtual HRESULT get_OverflowCharacter(BSTR* pVal) = 0;                                   // 18
  virtual HRESULT put_OverflowCharacter(BSTR newVal) = 0;                                  // 18
  virtual HRESULT get_MaskEscapeCharacter(BSTR* pVal) = 0;                                 // 19
  virtual HRESULT put_MaskEscapeCharacter(BSTR newVal) = 0;                                // 19
  // With the mask $ZZ,ZZ9.99 and a one-character currency text, index 2 is the third Z and gives
  // position 4, since the currency and the separator are counted. Index 7, past the last input
  // position, gives 10.
  virtual HRESULT GetIndexPosition(SHORT nIndex, SHORT* pIndexPosition) = 0;               // 20
  virtual HRESULT FormatShort(SHORT nValue, BSTR* bstrFormattedString) = 0;                // 21
  // FormatInt and FormatLong both take 32 bits; what tells them apart afterwards is the tag in
  // LastErrorID, 16 or 17.
  virtual HRESULT FormatInt(LONG nValue, BSTR* bstrFormattedValue) = 0;                    // 22
  virtual HRESULT FormatLong(LONG nValue, BSTR* bstrFormattedValue) = 0;                   // 23
  virtual HRESULT FormatFloat(FLOAT nValue, BSTR* bstrFormattedValue) = 0;                 // 24
  virtual HRESULT FormatDouble(DOUBLE nValue, BSTR* bstrFormattedValue) = 0;               // 25
  virtual HRESULT FormatString(BSTR bstrValue, BSTR* bstrFormattedValue) = 0;              // 26
  virtual HRESULT FormatValue(BSTR bstrValue, BSTR* bstrFormattedString) = 0;              // 27
  // The integer readers never put the decimal point back: under a numeric mask with two decimals,
  // 12.34 reads as 1234 here but as 12.34 through UnformatDouble. Values outside the target's
  // range are clamped, so 40000 gives 32767 as a SHORT.
  virtual HRESULT UnformatShort(BSTR bstrFormattedValue, SHORT* nValue) = 0;               // 28
  virtual HRESULT UnformatInt(BSTR bstrFormattedValue, LONG* nValue) = 0;                  // 29
  virtual HRESULT UnformatLong(BSTR bstrFormattedValue, LONG* nValue) = 0;                 // 30
  virtual HRESULT UnformatFloat(BSTR bstrFormattedValue, FLOAT* nValue) = 0;               // 31
  virtual HRESULT UnformatDouble(BSTR bstrFormattedValue, DOUBLE* nValue) = 0;             // 32
  virtual HRESULT UnformatString(BSTR bstrFormattedValue, BSTR* bstrUnformattedValue) = 0;  // 33
  // A refused character gives S_FALSE, which is a success code, so compare with S_OK instead of
  // testing for failure. Below or above FM_ERROR_HIGH even a refusal returns S_OK, and the answer
  // is only in LastError, as 1.
  virtual HRESULT ValidateChar(SHORT nChar, SHORT nIndex) = 0;                             // 34
  virtual HRESULT get_ErrorLevel(LONG* pVal) = 0;                                          // 35
  // Any value is stored, and only exactly 1 makes members return their results; 2 behaves like 0.
  virtual HRESULT put_ErrorLevel(LONG newVal) = 0;                                         // 35
  // Reading the record leaves it untouched, so both getters can be called in either order after a
  // member. LastErrorID is set on success too; only LastError tells whether something failed.
  virtual HRESULT get_LastError(LONG* pVal) = 0;                                           // 36
  virtual HRESULT get_LastErrorID(LONG* pVal) = 0;                                         // 37

protected:
  // Protected and not virtual: clients cannot delete through the interface and must use Release,
  // and no destructor entry joins the slot table.
  ~IPicFmt() = default;
};

}  // namespace kvx::fmtengine
