// Saving and loading a PicFmt: streams and storages in the settings stream
// format, property bags under seven named keys. Every load ends with
// SetFormatInfo through the object's own interface, which rebuilds the
// derived fields (never stored) and records FM_SETFORMATINFO. A load that
// fails part way keeps the symbols read before the failure; the mask and
// flags change only through that closing call, so the model always matches
// its raw mask.
#include "pic_fmt_object.h"
#include "pic_fmt_settings_stream.h"

namespace kvx::fmtengine {

using namespace kvx::com;

namespace {

constexpr char16_t kRawMaskKey[] = u"RawMask";
constexpr char16_t kCurrencyKey[] = u"CurrStr";
constexpr char16_t kDecimalKey[] = u"DecChar";
constexpr char16_t kSeparatorKey[] = u"SepChar";
constexpr char16_t kOverflowKey[] = u"OFlowChar";
constexpr char16_t kEscapeKey[] = u"MaskEscChar";
constexpr char16_t kFlagsKey[] = u"PicFlags";

// Reads `name` as `vt`; the bag's error when it cannot, a missing key
// included.
HRESULT readBagValue(IPropertyBag* bag, const char16_t* name, VARTYPE vt, IErrorLog* errorLog, Variant& value) {
  value.clear();
  value.vt = vt;  // asks the bag for this type; nothing is owned yet
  HRESULT hr = bag->Read(name, &value, errorLog);
  if (FAILED(hr)) {
    VariantInit(&value);
    return hr;
  }
  return value.vt == vt ? S_OK : value.changeType(vt);
}

HRESULT readBagText(IPropertyBag* bag, const char16_t* name, IErrorLog* errorLog, std::u16string& text) {
  Variant value;
  if (HRESULT hr = readBagValue(bag, name, VT_BSTR, errorLog, value); FAILED(hr)) return hr;
  std::u16string_view read = bstrView(value.bstrVal);
  text = std::u16string(read.substr(0, read.find(u'\0')));
  return S_OK;
}

// Unlike the stream, an empty text in a bag clears the character.
HRESULT readBagCharacter(IPropertyBag* bag, const char16_t* name, IErrorLog* errorLog, char16_t& character) {
  std::u16string text;
  if (HRESULT hr = readBagText(bag, name, errorLog, text); FAILED(hr)) return hr;
  character = text.empty() ? u'\0' : text.front();
  return S_OK;
}

HRESULT writeBagText(IPropertyBag* bag, const char16_t* name, std::u16string_view text) {
  Variant value(text);
  if (value.vt == VT_BSTR && !value.bstrVal && !text.empty()) return E_OUTOFMEMORY;
  return bag->Write(name, &value);
}

}  // namespace

HRESULT PicFmt::finishLoad(std::u16string_view rawMask, int32_t flags) {
  Bstr mask(rawMask);
  if (!mask.get() && !rawMask.empty()) return E_OUTOFMEMORY;
  return static_cast<IPicFmt*>(this)->SetFormatInfo(mask.get(), flags);
}

HRESULT PicFmt::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  SavedSettings settings{engine_.model().RawPicMask, engine_.symbols(), static_cast<int32_t>(engine_.model().PicFlags)};
  const HRESULT hr = readSettings(stream, settings);
  engine_.restoreSymbols(settings.symbols);
  if (FAILED(hr)) return hr;
  return finishLoad(settings.rawPicMask, settings.picFlags);
}

HRESULT PicFmt::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  const SavedSettings settings{engine_.model().RawPicMask, engine_.symbols(),
                               static_cast<int32_t>(engine_.model().PicFlags)};
  return writeSettings(stream, settings);
}

HRESULT PicFmt::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  const SavedSettings settings{engine_.model().RawPicMask, engine_.symbols(),
                               static_cast<int32_t>(engine_.model().PicFlags)};
  size->QuadPart = settingsStreamSize(settings);
  return S_OK;
}

HRESULT PicFmt::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(kContentsStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.put());
  if (FAILED(hr)) return hr;
  return Load(stream.get());
}

HRESULT PicFmt::Save(IStorage* storage, BOOL) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> stream;
  HRESULT hr = storage->CreateStream(kContentsStreamName, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                     stream.put());
  if (FAILED(hr)) return hr;
  if (hr = Save(stream.get(), TRUE); FAILED(hr)) return hr;
  return stream->Commit(STGC_DEFAULT);
}

HRESULT PicFmt::Load(IPropertyBag* bag, IErrorLog* errorLog) {
  if (!bag) return E_POINTER;
  std::u16string rawMask;
  SymbolSettings symbols = engine_.symbols();
  Variant flags;
  HRESULT hr = readBagText(bag, kRawMaskKey, errorLog, rawMask);
  if (SUCCEEDED(hr)) hr = readBagText(bag, kCurrencyKey, errorLog, symbols.CurrencyString);
  if (SUCCEEDED(hr)) hr = readBagCharacter(bag, kDecimalKey, errorLog, symbols.DecimalCharacter);
  if (SUCCEEDED(hr)) hr = readBagCharacter(bag, kSeparatorKey, errorLog, symbols.SeparatorCharacter);
  if (SUCCEEDED(hr)) hr = readBagCharacter(bag, kOverflowKey, errorLog, symbols.OverflowCharacter);
  if (SUCCEEDED(hr)) hr = readBagCharacter(bag, kEscapeKey, errorLog, symbols.MaskEscapeCharacter);
  if (SUCCEEDED(hr)) hr = readBagValue(bag, kFlagsKey, VT_I4, errorLog, flags);
  engine_.restoreSymbols(symbols);
  if (FAILED(hr)) return hr;
  return finishLoad(rawMask, flags.lVal);
}

HRESULT PicFmt::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (!bag) return E_POINTER;
  const MaskModel& model = engine_.model();
  const SymbolSettings& s = engine_.symbols();
  HRESULT hr = writeBagText(bag, kRawMaskKey, model.RawPicMask);
  if (SUCCEEDED(hr)) hr = writeBagText(bag, kCurrencyKey, s.CurrencyString);
  if (SUCCEEDED(hr)) hr = writeBagText(bag, kDecimalKey, std::u16string_view(&s.DecimalCharacter, 1));
  if (SUCCEEDED(hr)) hr = writeBagText(bag, kSeparatorKey, std::u16string_view(&s.SeparatorCharacter, 1));
  if (SUCCEEDED(hr)) hr = writeBagText(bag, kOverflowKey, std::u16string_view(&s.OverflowCharacter, 1));
  if (SUCCEEDED(hr)) hr = writeBagText(bag, kEscapeKey, std::u16string_view(&s.MaskEscapeCharacter, 1));
  if (SUCCEEDED(hr)) {
    Variant flags(static_cast<LONG>(model.PicFlags));
    hr = bag->Write(kFlagsKey, &flags);
  }
  return hr;
}

}  // namespace kvx::fmtengine
