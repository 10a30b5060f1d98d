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

  // Written back to front into one buffer: the body, whose blanks are then
  // trimmed; in front of it the currency and sign, which thereby float
  // against the first digit shown; in front of those the padding.
  const size_t capacity = 2 * model.PicMask.size() + symbols.CurrencyString.size() + 1 +
                          size_t(std::max(model.TotalChars, 0));
  std::u16string out(capacity, kBlank);
  size_t begin = capacity;  // out[begin, capacity) holds what is written
  const auto put = [&](char16_t c) { out[--begin] = c; };
  std::u16string prefixReversed;
  size_t remaining = digits.size();
  bool separatorPending = false;
  for (size_t i = model.PicMask.size(); i-- > 0;) {
    const char16_t symbol = model.PicMask[i];
    if (model.isMarked(i)) {
      put(symbol);
      continue;
    }
    switch (symbol) {
      case u'9':
      case u'Z': {
        const char16_t shown = numericRule(symbol, remaining > 0 ? digits[remaining - 1] : kBlank);
        if (remaining > 0) --remaining;
        // A separator shows only between two digits that are shown.
        if (separatorPending && shown != kBlank) put(symbols.SeparatorCharacter);
        separatorPending = false;
        put(shown);
        break;
      }
      case u'T': separatorPending = true; break;
      case u'C': prefixReversed.append(symbols.CurrencyString.rbegin(), symbols.CurrencyString.rend()); break;
      case u'S':
        if (prepared.sign != kBlank) prefixReversed.push_back(prepared.sign);
        break;
      case u'V': put(symbols.DecimalCharacter); break;
      default: put(symbol); break;
    }
  }
  size_t end = capacity;
  while (end > begin && out[end - 1] == kBlank) --end;
  while (begin < end && out[begin] == kBlank) ++begin;
  // Room in front for the prefix and padding; only a model built by hand,
  // with more than one currency position, can need more than was reserved.
  const size_t front = std::max<size_t>(prefixReversed.size() + (end - begin), size_t(std::max(model.TotalChars, 0)));
  if (end < front) {
    const size_t grow = front - end;
    out.insert(0, grow, kBlank);
    begin += grow;
    end += grow;
  }
  for (const char16_t c : prefixReversed) put(c);
  if (!model.Trim && int64_t(end - begin) < int64_t(model.TotalChars)) begin = end - size_t(model.TotalChars);
  out.erase(end);
  out.erase(0, begin);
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
