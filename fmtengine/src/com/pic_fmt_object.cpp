/*
 * Carries IPicFmt calls from COM to the engine and brings the answers back. Calls without an
 * output pass straight through, number results go through KVX_NUMBER_RESULT and text results
 * through textResult; these two check the output pointer before the engine is asked. They differ
 * on failure: a number output is written whatever the outcome, a text output only when the engine
 * recorded no error and the copy succeeded. The engine holds the format state and the record of
 * the last error, which textResult consults straight after its call.
 */
#include "pic_fmt_object.h"

namespace kvx::fmtengine {

using namespace kvx::com;

namespace {

// Must stay ahead of kControl, which is built from it.
const CLSID kPages[] = {kFormatEditPropPageClsid, kFormatSymbolsClsid};

// Misc status of an invisible object that hosts may still embed.
constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INVISIBLEATRUNTIME | OLEMISC_INSIDEOUT |
                              OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;

// One description shared by every PicFmt, since the constructor hands this same object to
// ControlBase; nothing that belongs to a single instance can go in it.
const ControlDescription kControl{kPicFmtClass, kMiscStatus, 0, {}, kPages};

// An input text as the engine reads it: up to its first U+0000, the way a
// C string ends (a null BSTR is empty).
std::u16string_view textOf(BSTR text) {
  std::u16string_view view = bstrView(text);
  // Without a U+0000, find gives npos and substr keeps the whole text; a BSTR holding 1, 2,
  // U+0000, 3 reads as "12". The view borrows the caller's characters, so it must not be kept
  // beyond the call.
  return view.substr(0, view.find(u'\0'));
}

// Passes the engine's number on unchanged, so a negative one is a COM failure and zero or a
// positive one a success.
HRESULT resultOf(int32_t result) { return static_cast<HRESULT>(result); }

}  // namespace

PicFmt::PicFmt() : ControlBase(kControl) {
  // Capturing this is sound because engine_ is a member and dies with the object; an engine that
  // outlived its PicFmt would call into a destroyed one.
  engine_.setErrorPublisher([this](std::u16string_view description) { publishError(description, E_OUTOFMEMORY); });
}

// Asks the engine's record, not the returned number, because the engine decides what a member
// returns and that number need not show a recorded failure. Call it before another engine call can
// replace the record.
bool PicFmt::lastCallFailed() const {
  int32_t lastError = 0;
  engine_.get_LastError(lastError);
  return lastError != kResultOk;
}

// The engine writes into a local string, so a call that fails half way cannot disturb the
// caller's. On entry *out must be null or a BSTR the caller owns, because success frees it.
template <typename Get>
HRESULT PicFmt::textResult(FM_METHOD_TAG tag, BSTR* out, Get get) {
  if (!out) return E_POINTER;
  std::u16string text;
  const int32_t result = get(text);
  if (lastCallFailed()) return resultOf(result);
  // An empty text still gives a non-null BSTR of length 0, so null here means only that memory ran
  // out.
  BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!copy) return resultOf(engine_.recordOutOfMemory(tag));
  // Freed only once the copy exists, so a failed allocation leaves the caller with its old string.
  // A null *out is fine for SysFreeString.
  SysFreeString(*out);
  *out = copy;
  return resultOf(result);
}

// Returns from the member that uses it. Call must name the local `value`, which starts at zero and
// has the engine's number type, so that it can differ from the COM type behind `out`.
#define KVX_NUMBER_RESULT(Call, Type, out)   \
  do {                                       \
    if (!(out)) return E_POINTER;            \
    Type value{};                            \
    const int32_t result = engine_.Call;     \
    *(out) = value;                          \
    return resultOf(result);                 \
  } while (false)

// finishLoad comes through here as well, so a loaded mask is built the same way as one set by a
// client.
HRESULT PicFmt::SetFormatInfo(BSTR bstrPicMask, LONG PicFlags) {
  return resultOf(engine_.SetFormatInfo(textOf(bstrPicMask), PicFlags));
}
// The tag given to textResult is used only when the BSTR copy fails, and must match the member so
// that the failure is recorded under the right one.
HRESULT PicFmt::get_RawPicMask(BSTR* pVal) {
  return textResult(FM_GETRAWPICMASK, pVal, [&](std::u16string& t) { return engine_.get_RawPicMask(t); });
}
HRESULT PicFmt::get_PicMask(BSTR* pVal) {
  return textResult(FM_GETPICMASK, pVal, [&](std::u16string& t) { return engine_.get_PicMask(t); });
}
HRESULT PicFmt::put_PicMask(BSTR newVal) { return resultOf(engine_.put_PicMask(textOf(newVal))); }
HRESULT PicFmt::get_PicFlags(LONG* pVal) { KVX_NUMBER_RESULT(get_PicFlags(value), int32_t, pVal); }
HRESULT PicFmt::put_PicFlags(LONG newVal) { return resultOf(engine_.put_PicFlags(newVal)); }
HRESULT PicFmt::get_FormatType(SHORT* pVal) { KVX_NUMBER_RESULT(get_FormatType(value), int16_t, pVal); }
HRESULT PicFmt::get_FormatMode(SHORT* pVal) { KVX_NUMBER_RESULT(get_FormatMode(value), int16_t, pVal); }
HRESULT PicFmt::GetTotalChars(SHORT* pTotalChars) { KVX_NUMBER_RESULT(GetTotalChars(value), int16_t, pTotalChars); }
HRESULT PicFmt::GetMaxChars(SHORT* pMaxChars) { KVX_NUMBER_RESULT(GetMaxChars(value), int16_t, pMaxChars); }
HRESULT PicFmt::GetMinChars(SHORT* pMinChars) { KVX_NUMBER_RESULT(GetMinChars(value), int16_t, pMinChars); }
HRESULT PicFmt::get_Truncate(LONG* pVal) { KVX_NUMBER_RESULT(get_Truncate(value), int32_t, pVal); }
HRESULT PicFmt::get_Trim(LONG* pVal) { KVX_NUMBER_RESULT(get_Trim(value), int32_t, pVal); }
HRESULT PicFmt::get_Signed(LONG* pVal) { KVX_NUMBER_RESULT(get_Signed(value), int32_t, pVal); }
HRESULT PicFmt::get_NoPlusSign(LONG* pVal) { KVX_NUMBER_RESULT(get_NoPlusSign(value), int32_t, pVal); }
HRESULT PicFmt::get_DecimalChars(SHORT* pVal) { KVX_NUMBER_RESULT(get_DecimalChars(value), int16_t, pVal); }

HRESULT PicFmt::get_DecimalCharacter(BSTR* pVal) {
  return textResult(FM_GETTDECIMALCHARACTER, pVal, [&](std::u16string& t) { return engine_.get_DecimalCharacter(t); });
}
HRESULT PicFmt::put_DecimalCharacter(BSTR newVal) { return resultOf(engine_.put_DecimalCharacter(textOf(newVal))); }
HRESULT PicFmt::get_SeparatorCharacter(BSTR* pVal) {
  return textResult(FM_GETSEPARATORCHARACTER, pVal,
                    [&](std::u16string& t) { return engine_.get_SeparatorCharacter(t); });
}
HRESULT PicFmt::put_SeparatorCharacter(BSTR newVal) {
  return resultOf(engine_.put_SeparatorCharacter(textOf(newVal)));
}
HRESULT PicFmt::get_CurrencyString(BSTR* pVal) {
  return textResult(FM_GETCURRENCYSTRING, pVal, [&](std::u16string& t) { return engine_.get_CurrencyString(t); });
}
HRESULT PicFmt::put_CurrencyString(BSTR newVal) { return resultOf(engine_.put_CurrencyString(textOf(newVal))); }
HRESULT PicFmt::get_OverflowCharacter(BSTR* pVal) {
  return textResult(FM_GETOVERFLOWCHARACTER, pVal,
                    [&](std::u16string& t) { return engine_.get_OverflowCharacter(t); });
}
HRESULT PicFmt::put_OverflowCharacter(BSTR newVal) { return resultOf(engine_.put_OverflowCharacter(textOf(newVal))); }
HRESULT PicFmt::get_MaskEscapeCharacter(BSTR* pVal) {
  return textResult(FM_GETMASKESCAPECHARACTER, pVal,
                    [&](std::u16string& t) { return engine_.get_MaskEscapeCharacter(t); });
}
HRESULT PicFmt::put_MaskEscapeCharacter(BSTR newVal) {
  return resultOf(engine_.put_MaskEscapeCharacter(textOf(newVal)));
}

HRESULT PicFmt::GetIndexPosition(SHORT nIndex, SHORT* pIndexPosition) {
  KVX_NUMBER_RESULT(GetIndexPosition(nIndex, value), int16_t, pIndexPosition);
}

HRESULT PicFmt::FormatShort(SHORT nValue, BSTR* out) {
  return textResult(FM_FORMATSHORT, out, [&](std::u16string& t) { return engine_.FormatShort(nValue, t); });
}
HRESULT PicFmt::FormatInt(LONG nValue, BSTR* out) {
  return textResult(FM_FORMATINT, out, [&](std::u16string& t) { return engine_.FormatInt(nValue, t); });
}
HRESULT PicFmt::FormatLong(LONG nValue, BSTR* out) {
  return textResult(FM_FORMATLONG, out, [&](std::u16string& t) { return engine_.FormatLong(nValue, t); });
}
HRESULT PicFmt::FormatFloat(FLOAT nValue, BSTR* out) {
  return textResult(FM_FORMATFLOAT, out, [&](std::u16string& t) { return engine_.FormatFloat(nValue, t); });
}
HRESULT PicFmt::FormatDouble(DOUBLE nValue, BSTR* out) {
  return textResult(FM_FORMATDOUBLE, out, [&](std::u16string& t) { return engine_.FormatDouble(nValue, t); });
}
// bstrValue may be the very string in *out: the engine has finished reading it before textResult
// frees the old value.
HRESULT PicFmt::FormatString(BSTR bstrValue, BSTR* out) {
  return textResult(FM_FORMATSTRING, out,
                    [&](std::u16string& t) { return engine_.FormatString(textOf(bstrValue), t); });
}
HRESULT PicFmt::FormatValue(BSTR bstrValue, BSTR* out) {
  return textResult(FM_FORMATVALUE, out,
                    [&](std::u16string& t) { return engine_.FormatValue(textOf(bstrValue), t); });
}

// A failed parse still overwrites *nValue, with zero unless the engine set something else, so a 0
// alone does not prove that the text held 0.
HRESULT PicFmt::UnformatShort(BSTR formatted, SHORT* nValue) {
  KVX_NUMBER_RESULT(UnformatShort(textOf(formatted), value), int16_t, nValue);
}
HRESULT PicFmt::UnformatInt(BSTR formatted, LONG* nValue) {
  KVX_NUMBER_RESULT(UnformatInt(textOf(formatted), value), int32_t, nValue);
}
HRESULT PicFmt::UnformatLong(BSTR formatted, LONG* nValue) {
  KVX_NUMBER_RESULT(UnformatLong(textOf(formatted), value), int32_t, nValue);
}
HRESULT PicFmt::UnformatFloat(BSTR formatted, FLOAT* nValue) {
  KVX_NUMBER_RESULT(UnformatFloat(textOf(formatted), value), float, nValue);
}
HRESULT PicFmt::UnformatDouble(BSTR formatted, DOUBLE* nValue) {
  KVX_NUMBER_RESULT(UnformatDouble(textOf(formatted), value), double, nValue);
}
HRESULT PicFmt::UnformatString(BSTR formatted, BSTR* out) {
  return textResult(FM_UNFORMATSTRING, out,
                    [&](std::u16string& t) { return engine_.UnformatString(textOf(formatted), t); });
}

// SHORT is signed, so units from U+8000 up arrive negative; the cast restores them, as -248
// becomes U+FF08.
HRESULT PicFmt::ValidateChar(SHORT nChar, SHORT nIndex) {
  return resultOf(engine_.ValidateChar(static_cast<char16_t>(nChar), nIndex));
}

HRESULT PicFmt::get_ErrorLevel(LONG* pVal) { KVX_NUMBER_RESULT(get_ErrorLevel(value), int32_t, pVal); }
HRESULT PicFmt::put_ErrorLevel(LONG newVal) { return resultOf(engine_.put_ErrorLevel(newVal)); }
HRESULT PicFmt::get_LastError(LONG* pVal) { KVX_NUMBER_RESULT(get_LastError(value), int32_t, pVal); }
HRESULT PicFmt::get_LastErrorID(LONG* pVal) { KVX_NUMBER_RESULT(get_LastErrorID(value), int32_t, pVal); }

#undef KVX_NUMBER_RESULT

}  // namespace kvx::fmtengine
