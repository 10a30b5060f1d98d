// Picture masks, flags, symbol settings and values from the fuzzer, through
// every operation of the engine. Besides the sanitizers' checks it asserts
// the model's invariants and that an overflow fill is exactly TotalChars
// long.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "kvx/fmtengine/formatter.h"
#include "kvx/fmtengine/number_text.h"
#include "kvx/fmtengine/pic_fmt_engine.h"
#include "kvx/fmtengine/unformatter.h"

namespace {

using namespace kvx::fmtengine;

void require(bool condition) {
  if (!condition) std::abort();
}

// Mostly characters that mean something to the parser or the number
// readers, sometimes any UTF-16 unit.
std::u16string fuzzedText(FuzzedDataProvider& data, size_t maxLength) {
  static constexpr char16_t kAlphabet[] = u"XZ9CSTVxzcstv$+-,.()^!0123456789 ab\t\u00e9\u20ac\u00a0eEpPinfa";
  std::u16string text;
  const size_t length = data.ConsumeIntegralInRange<size_t>(0, maxLength);
  for (size_t i = 0; i < length && data.remaining_bytes() > 0; ++i) {
    const uint8_t pick = data.ConsumeIntegral<uint8_t>();
    if (pick < 0xF0) text.push_back(kAlphabet[pick % (std::size(kAlphabet) - 1)]);
    else text.push_back(data.ConsumeIntegral<char16_t>());
  }
  return text;
}

void checkModel(const MaskModel& m) {
  require(m.LiteralMap.size() == m.PicMask.size() || m.LiteralMap.size() == m.PicMask.size() + 1);
  require(m.MinChars <= m.MaxChars && size_t(m.MaxChars) <= m.PicMask.size());
  require(m.DecimalChars >= 0 && m.DecimalChars <= m.MaxChars);
  if (m.FormatType != kNumericFormat) return;
  // At most one currency and one sign position, both at the front.
  for (size_t i = 0; i < m.PicMask.size(); ++i) {
    if (m.isMarked(i) || (m.PicMask[i] != u'C' && m.PicMask[i] != u'S')) continue;
    require(i < 2);
    require(i == 0 || m.PicMask[0] != m.PicMask[i]);
  }
}

void checkFormatted(const MaskModel& m, const SymbolSettings& s, const FormattedText& f) {
  if (f.overflowed) {
    require(int64_t(f.text.size()) == std::max<int64_t>(m.TotalChars, 0));
    require(std::all_of(f.text.begin(), f.text.end(), [&](char16_t c) { return c == s.OverflowCharacter; }));
    return;
  }
  // Untrimmed alpha results have exactly one character per mask position.
  if (m.FormatType == kAlphaFormat && !m.Trim) require(f.text.size() == m.PicMask.size());
  // Untrimmed numeric right-entry results are at least TotalChars long.
  if (m.FormatType == kNumericFormat && m.FormatMode != kLeftEntry && !m.Trim) {
    require(int64_t(f.text.size()) >= m.TotalChars);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  PicFmtEngine engine;
  engine.put_ErrorLevel(data.ConsumeIntegralInRange<int32_t>(-1, 2));

  // Symbols through the puts, as the object's users set them.
  engine.put_MaskEscapeCharacter(fuzzedText(data, 2));
  engine.put_DecimalCharacter(fuzzedText(data, 2));
  engine.put_SeparatorCharacter(fuzzedText(data, 2));
  engine.put_CurrencyString(fuzzedText(data, 4));
  engine.put_OverflowCharacter(fuzzedText(data, 2));
  if (data.ConsumeBool()) {
    // Loaded state may hold what the puts refuse: an empty currency, U+0000.
    SymbolSettings loaded = engine.symbols();
    loaded.CurrencyString.clear();
    engine.restoreSymbols(loaded);
  }

  const std::u16string mask = fuzzedText(data, 40);
  const uint32_t flags = data.ConsumeIntegral<uint32_t>();
  engine.SetFormatInfo(mask, int32_t(flags));
  const MaskModel& model = engine.model();
  const SymbolSettings& symbols = engine.symbols();
  checkModel(model);

  const std::u16string value = fuzzedText(data, 40);
  const FormattedText formatted = formatPicture(model, symbols, value);
  checkFormatted(model, symbols, formatted);

  std::u16string out;
  engine.FormatString(value, out);
  require(out == formatted.text);
  engine.FormatValue(value, out);
  engine.FormatShort(data.ConsumeIntegral<int16_t>(), out);
  engine.FormatInt(data.ConsumeIntegral<int32_t>(), out);
  engine.FormatLong(data.ConsumeIntegral<int32_t>(), out);
  engine.FormatFloat(data.ConsumeFloatingPoint<float>(), out);
  const double number = data.ConsumeFloatingPoint<double>();
  engine.FormatDouble(number, out);
  if (model.FormatType != kNoFormat) checkFormatted(model, symbols, formatPicture(model, symbols, fixedText(number, model.DecimalChars)));

  int16_t s16;
  int32_t s32;
  float f;
  double d;
  const std::u16string formattedNumber = out;
  for (const std::u16string* text : {&value, &formatted.text, &formattedNumber}) {
    engine.UnformatShort(*text, s16);
    engine.UnformatInt(*text, s32);
    engine.UnformatLong(*text, s32);
    engine.UnformatFloat(*text, f);
    engine.UnformatDouble(*text, d);
    engine.UnformatString(*text, out);
  }

  for (int i = 0; i < 4; ++i) {
    const int16_t index = data.ConsumeIntegral<int16_t>();
    int16_t position;
    engine.GetIndexPosition(index, position);
    engine.ValidateChar(data.ConsumeIntegral<char16_t>(), index);
  }

  // A new escape character parses the same raw mask again.
  engine.put_MaskEscapeCharacter(fuzzedText(data, 1));
  checkModel(engine.model());
  checkFormatted(engine.model(), symbols, formatPicture(engine.model(), symbols, value));

  // The number readers and printer on their own.
  scanDouble(value);
  scanFloat(value);
  scanShort(value);
  fixedText(number, data.ConsumeIntegralInRange<int32_t>(-2, 3000));
  return 0;
}
