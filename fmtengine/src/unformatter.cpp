/*
 * Recovers the typed characters from a formatted text by walking the mask and the text side by
 * side, and answers where an input position stands and which characters it takes. unformatPicture
 * picks the walk from the format type and mode: from the left where the text lines up with the
 * mask's start, from the right where it lines up with the end. Literals marked by the parser use
 * up a place in the text but yield nothing. The functions keep no state and rely on a model that
 * setFormat has filled.
 */
#include "kvx/fmtengine/unformatter.h"

#include <algorithm>

#include "kvx/fmtengine/char_class.h"

namespace kvx::fmtengine {
namespace {

constexpr char16_t kBlank = u' ';

// These have to be the symbols deriveAttributes counts in MaxChars, or maskPositionOf would miss
// indexes its callers let through.
bool isInputPosition(char16_t symbol) { return symbol == u'X' || symbol == u'9' || symbol == u'Z'; }

// A text index outside the text reads as a blank.
char16_t charAt(std::u16string_view text, int64_t i) {
  return i >= 0 && i < int64_t(text.size()) ? text[size_t(i)] : kBlank;
}

// Mask and text share one index, and a short text is filled up with blanks: under XX-XX, "AB-CD"
// gives "ABCD" and "AB" gives "AB" and two blanks.
std::u16string unformatAlphaLeft(const MaskModel& model, std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < model.PicMask.size(); ++i) {
    if (!model.isMarked(i) && isInputPosition(model.PicMask[i])) out.push_back(charAt(text, int64_t(i)));
  }
  return out;
}

// Lines up the last characters instead, so what is missing turns into blanks at the front: under
// XX-XX, "B-CD" gives " BCD".
std::u16string unformatAlphaRight(const MaskModel& model, std::u16string_view text) {
  std::u16string reversed;
  int64_t t = int64_t(text.size()) - 1;
  for (size_t i = model.PicMask.size(); i-- > 0; --t) {
    if (!model.isMarked(i) && isInputPosition(model.PicMask[i])) reversed.push_back(charAt(text, t));
  }
  std::reverse(reversed.begin(), reversed.end());
  return reversed;
}

std::u16string unformatNumericLeft(const MaskModel& model, const SymbolSettings& symbols,
                                   std::u16string_view text) {
  std::u16string out;
  // One less than the length, because the loop's ++s already counts one. With "EUR" it is 2, so
  // under CZZ9 the first Z reads text[3].
  const int64_t currencyExtra = int64_t(symbols.CurrencyString.size()) - 1;
  int64_t s = 0;
  for (size_t i = 0; i < model.PicMask.size(); ++i, ++s) {
    if (model.isMarked(i)) continue;
    switch (model.PicMask[i]) {
      case u'C': s += currencyExtra; break;
      case u'Z':
        // Blanks standing where a zero was suppressed are dropped, while a '9' position is copied
        // whatever it holds.
        if (isDigitChar(charAt(text, s))) out.push_back(charAt(text, s));
        break;
      case u'9':
      case u'S': out.push_back(charAt(text, s)); break;
      default: break;
    }
  }
  return out;
}

std::u16string unformatNumericRight(const MaskModel& model, const SymbolSettings& symbols,
                                    std::u16string_view text) {
  const std::u16string_view currency = symbols.CurrencyString;
  const int64_t b = int64_t(currency.size());
  std::u16string reversed;
  int64_t t = int64_t(text.size()) - 1;
  for (size_t i = model.PicMask.size(); i-- > 0; --t) {
    if (model.isMarked(i)) continue;
    const char16_t a = charAt(text, t);
    switch (model.PicMask[i]) {
      // Sign and currency float, so these positions are judged by what the text holds, not by
      // their symbol. Under SZZ9, "  -5" gives "-5": the '-' is found at a Z.
      case u'C':
      case u'S':
      case u'T':
      case u'Z':
        // The currency floats: found by content, it is passed over whole. An
        // empty currency text matches nowhere, or it would hold t in place
        // and swallow every digit after it.
        if (b > 0 && t >= b && text.substr(size_t(t - b + 1), size_t(b)) == currency) {
          // Leaves t on the currency's first character, and the loop's --t steps off it. With
          // "EUR" ending at 5, t becomes 3 and the next mask position reads 2.
          t = t - b + 1;
        } else if (a == u'+' || a == u'-' || isDigitChar(a)) {
          reversed.push_back(a);
        }
        break;
      case u'9': reversed.push_back(a); break;
      default: break;
    }
  }
  std::reverse(reversed.begin(), reversed.end());
  return reversed;
}

// Where input position `index` (from 0) stands in PicMask, plus
// `currencyExtra` for every currency position before it when countCurrency
// is set; -1 when the mask has no such position.
int64_t maskPositionOf(const MaskModel& model, int16_t index, bool countCurrency, int64_t currencyExtra) {
  int64_t count = 0, extra = 0;
  for (size_t j = 0; j < model.PicMask.size(); ++j) {
    if (model.isMarked(j)) continue;
    const char16_t symbol = model.PicMask[j];
    if (isInputPosition(symbol)) {
      if (count == index) return int64_t(j) + extra;
      ++count;
    } else if (symbol == u'C' && countCurrency) {
      extra += currencyExtra;
    }
  }
  return -1;
}

}  // namespace

std::u16string unformatPicture(const MaskModel& model, const SymbolSettings& symbols, std::u16string_view text) {
  if (model.FormatType == kAlphaFormat) {
    return model.FormatMode == kRightEntry ? unformatAlphaRight(model, text) : unformatAlphaLeft(model, text);
  }
  if (model.FormatType == kNumericFormat) {
    return model.FormatMode == kLeftEntry ? unformatNumericLeft(model, symbols, text)
                                          : unformatNumericRight(model, symbols, text);
  }
  return std::u16string(text);
}

std::u16string decimalPointText(std::u16string_view unformatted, int32_t decimalChars) {
  if (decimalChars <= 0) return std::u16string(unformatted);
  const size_t fraction = size_t(decimalChars);
  std::u16string text;
  text.reserve(std::max(unformatted.size(), fraction) + 1);
  // Zeros in front make sure the point has a place to go: "5" with two decimals becomes "05", then
  // ".05".
  if (unformatted.size() < fraction) text.append(fraction - unformatted.size(), u'0');
  text += unformatted;
  text.insert(text.size() - fraction, 1, u'.');
  return text;
}

int16_t indexPosition(const MaskModel& model, const SymbolSettings& symbols, int16_t index) {
  if (index < 0) return 0;
  // Past the last input position the answer is the end of the formatted text. For CZZ9 with "EUR",
  // index 0 gives 3 and index 3 gives 6.
  if (index > model.MaxChars - 1) return int16_t(model.TotalChars);
  const bool numeric = model.FormatType == kNumericFormat;
  return int16_t(maskPositionOf(model, index, numeric, int64_t(symbols.CurrencyString.size()) - 1));
}

bool isValidChar(const MaskModel& model, char16_t character, int16_t index) {
  char16_t positionClass;
  if (model.FormatMode == kLeftEntry) {
    // Past the last input position nothing may be typed (as if the class
    // were the blank beyond the mask's end).
    int64_t position = 0;
    if (index > model.MaxChars - 1) position = -1;
    else if (index >= 0) position = maskPositionOf(model, index, false, 0);
    // The currency's extra width is left out above because this position indexes PicMask, not a
    // formatted text.
    positionClass = charAt(model.PicMask, position);
    if (positionClass == u'Z') positionClass = model.FormatType == kAlphaFormat ? u'X' : u'9';
  } else {
    // In the other modes the index plays no part; the format type alone decides.
    positionClass = model.FormatType == kAlphaFormat ? u'X' : u'9';
  }
  if (positionClass == u'X') return isTextChar(character);
  if (positionClass == u'9') return isDigitChar(character);
  return false;
}

}  // namespace kvx::fmtengine
