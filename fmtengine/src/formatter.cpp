#include "kvx/fmtengine/formatter.h"

#include <algorithm>

#include "kvx/fmtengine/char_class.h"

namespace kvx::fmtengine {
namespace {

constexpr char16_t kBlank = u' ';

bool isInputPosition(char16_t symbol) { return symbol == u'X' || symbol == u'9' || symbol == u'Z'; }

// The character rules: what an input position shows for the value's
// character c (a blank once the value is used up).
char16_t alphaRule(char16_t symbol, char16_t c) {
  if (symbol == u'9') return isDigitChar(c) ? c : u'0';
  return isTextChar(c) ? c : kBlank;  // X, and Z in alpha masks
}

char16_t numericRule(char16_t symbol, char16_t c) {
  if (symbol == u'9') return isDigitChar(c) ? c : u'0';
  return isDigitChar(c) || isWhiteSpaceChar(c) ? c : kBlank;  // Z in numeric masks
}

FormattedText overflowFill(const MaskModel& model, const SymbolSettings& symbols) {
  return {std::u16string(size_t(std::max(model.TotalChars, 0)), symbols.OverflowCharacter), true};
}

bool tooLongFor(const MaskModel& model, size_t length) { return int64_t(length) > int64_t(model.MaxChars); }

FormattedText formatAlphaLeft(const MaskModel& model, const SymbolSettings& symbols, std::u16string_view value) {
  if (tooLongFor(model, value.size()) && !model.Truncate) return overflowFill(model, symbols);
  std::u16string out;
  out.reserve(model.PicMask.size());
  size_t j = 0;
  for (size_t i = 0; i < model.PicMask.size(); ++i) {
    const char16_t symbol = model.PicMask[i];
    if (!model.isMarked(i) && isInputPosition(symbol)) {
      out.push_back(alphaRule(symbol, j < value.size() ? value[j] : kBlank));
      ++j;
    } else {
      out.push_back(symbol);
    }
  }
  if (model.Trim) return {std::u16string(trimBlanks(out)), false};
  return {std::move(out), false};
}

FormattedText formatAlphaRight(const MaskModel& model, const SymbolSettings& symbols, std::u16string_view value) {
  if (tooLongFor(model, value.size()) && !model.Truncate) return overflowFill(model, symbols);
  std::u16string out(model.PicMask.size(), kBlank);
  size_t remaining = value.size();  // value characters not yet placed, from the end
  for (size_t i = model.PicMask.size(); i-- > 0;) {
    const char16_t symbol = model.PicMask[i];
    if (!model.isMarked(i) && isInputPosition(symbol)) {
      out[i] = alphaRule(symbol, remaining > 0 ? value[remaining - 1] : kBlank);
      if (remaining > 0) --remaining;
    } else {
      out[i] = symbol;
    }
  }
  if (model.Trim) return {std::u16string(trimBlanks(out)), false};
  return {std::move(out), false};
}

// The value text made ready for a numeric walk: trimmed, its sign taken out
// (when the mask has a sign position), and its digits aligned on the
// decimal character so the walk can place them position by position.
struct PreparedNumber {
  std::u16string digits;
  char16_t sign = kBlank;
  bool overflows = false;
};

PreparedNumber prepareNumber(const MaskModel& model, const SymbolSettings& symbols, std::u16string_view value,
                             bool leftEntry) {
  PreparedNumber prepared;
  std::u16string& text = prepared.digits;
  text.assign(trimBlanks(value));

  if (model.Signed) {
    const size_t at = text.find_first_of(u"+-");
    if (at != std::u16string::npos) {
      prepared.sign = text[at];
      text.erase(at, 1);
    } else {
      prepared.sign = u'+';
    }
    if (prepared.sign == u'+' && model.NoPlusSign) prepared.sign = kBlank;
  }

  if (model.DecimalChars >= 1) {
    text.erase(0, std::min(text.find_first_not_of(u'0'), text.size()));
    size_t point = text.find(symbols.DecimalCharacter);
    if (point != std::u16string::npos) {
      if (leftEntry) {
        // Digits before the point must end exactly where the mask's integer
        // positions end.
        const size_t integerPositions = size_t(model.MaxChars - model.DecimalChars);
        if (point < integerPositions) {
          text.insert(0, integerPositions - point, kBlank);
          point = integerPositions;
        } else if (point > integerPositions) {
          if (model.Truncate) {
            text.erase(0, point - integerPositions);
            point = integerPositions;
          } else {
            prepared.overflows = true;
          }
        }
      } else {
        const size_t fraction = text.size() - point - 1;
        const size_t wanted = size_t(model.DecimalChars);
        if (fraction < wanted) {
          text.append(wanted - fraction, u'0');
        } else if (fraction > wanted) {
          if (model.Truncate) text.erase(text.size() - (fraction - wanted));
          else prepared.overflows = true;
        }
      }
      text.erase(point, 1);
    }
  }
  if (tooLongFor(model, text.size())) prepared.overflows = true;
  return prepared;
}

FormattedText formatNumericLeft(const MaskModel& model, const SymbolSettings& symbols, std::u16string_view value) {
  const PreparedNumber prepared = prepareNumber(model, symbols, value, true);
  if (prepared.overflows && !model.Truncate) return overflowFill(model, symbols);
  const std::u16string& digits = prepared.digits;
  std::u16string out;
  out.reserve(size_t(std::max<int32_t>(model.TotalChars, 0)));
  size_t j = 0;
  for (size_t i = 0; i < model.PicMask.size(); ++i) {
    const char16_t symbol = model.PicMask[i];
    if (model.isMarked(i)) {
      out.push_back(symbol);
      continue;
    }
    switch (symbol) {
      case u'9':
      case u'Z':
        out.push_back(numericRule(symbol, j < digits.size() ? digits[j] : kBlank));
        ++j;
        break;
      case u'C': out += symbols.CurrencyString; break;
      case u'S': out.push_back(prepared.sign); break;
      case u'T': out.push_back(symbols.SeparatorCharacter); break;
      case u'V': out.push_back(symbols.DecimalCharacter); break;
      default: out.push_back(symbol); break;
    }
  }
  if (model.Trim) return {std::u16string(trimBlanks(out)), false};
  return {std::move(out), false};
}

FormattedText formatNumericRight(const MaskModel& model, const SymbolSettings& symbols, std::u16string_view value) {
  const PreparedNumber prepared = prepareNumber(model, symbols, value, false);
  if (prepared.overflows && !model.Truncate) return overflowFill(model, symbols);
  const std::u16string& digits = prepared.digits;

  // Built back to front in one buffer: the body first, then (once the
  // body's blanks are trimmed) the currency and sign, which thereby float
  // against the first digit shown, then the padding; reversed at the end.
  std::u16string out;
  out.reserve(size_t(std::max(model.TotalChars, 0)) + 2 * model.PicMask.size() + symbols.CurrencyString.size() + 1);
  std::u16string prefixReversed;
  size_t remaining = digits.size();
  bool separatorPending = false;
  for (size_t i = model.PicMask.size(); i-- > 0;) {
    const char16_t symbol = model.PicMask[i];
    if (model.isMarked(i)) {
      out.push_back(symbol);
      continue;
    }
    switch (symbol) {
      case u'9':
      case u'Z': {
        const char16_t shown = numericRule(symbol, remaining > 0 ? digits[remaining - 1] : kBlank);
        if (remaining > 0) --remaining;
        // A separator shows only between two digits that are shown.
        if (separatorPending && shown != kBlank) out.push_back(symbols.SeparatorCharacter);
        separatorPending = false;
        out.push_back(shown);
        break;
      }
      case u'T': separatorPending = true; break;
      case u'C': prefixReversed.append(symbols.CurrencyString.rbegin(), symbols.CurrencyString.rend()); break;
      case u'S':
        if (prepared.sign != kBlank) prefixReversed.push_back(prepared.sign);
        break;
      case u'V': out.push_back(symbols.DecimalCharacter); break;
      default: out.push_back(symbol); break;
    }
  }
  while (!out.empty() && out.back() == kBlank) out.pop_back();
  out.erase(0, std::min(out.find_first_not_of(kBlank), out.size()));
  out += prefixReversed;
  if (!model.Trim && int64_t(out.size()) < int64_t(model.TotalChars)) out.append(size_t(model.TotalChars) - out.size(), kBlank);
  std::reverse(out.begin(), out.end());
  return {std::move(out), false};
}

}  // namespace

std::u16string_view trimBlanks(std::u16string_view text) {
  const size_t first = text.find_first_not_of(kBlank);
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

FormattedText formatPicture(const MaskModel& model, const SymbolSettings& symbols, std::u16string_view value) {
  if (model.FormatType == kAlphaFormat) {
    return model.FormatMode == kRightEntry ? formatAlphaRight(model, symbols, value)
                                           : formatAlphaLeft(model, symbols, value);
  }
  if (model.FormatType == kNumericFormat) {
    return model.FormatMode == kLeftEntry ? formatNumericLeft(model, symbols, value)
                                          : formatNumericRight(model, symbols, value);
  }
  return {std::u16string(value), false};
}

}  // namespace kvx::fmtengine
