#include "kvx/fmtengine/picture_parser.h"

#include "kvx/fmtengine/char_class.h"

namespace kvx::fmtengine {
namespace {

bool hasFlag(uint32_t flags, uint32_t flag) { return (flags & flag) != 0; }

// 'c(n)' becomes n copies of c. The count is read as the original did: into
// 16 bits that wrap, with every non-digit adding 0, up to ')' or the end.
// An escape character in front of '(' is dropped, leaving the '(' to be read
// as an ordinary character (so '^(3)' stays as the literal text '(3)').
std::u16string expandRepeats(std::u16string_view mask, char16_t escape) {
  std::u16string out;
  out.reserve(mask.size());
  size_t i = 0;
  while (i < mask.size()) {
    const char16_t c = mask[i];
    if (i + 1 >= mask.size() || mask[i + 1] != u'(') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == escape) {
      ++i;
      continue;
    }
    size_t j = i + 2;
    uint16_t count = 0;
    for (; j < mask.size() && mask[j] != u')'; ++j) {
      count = uint16_t(count * 10 + (isDigitChar(mask[j]) ? mask[j] - u'0' : 0));
    }
    out.append(count, c);
    i = j + 1;
  }
  return out;
}

// Removes each escape character and marks the character that takes its place
// as a literal. A trailing escape leaves a mark with nothing behind it.
void markEscapes(std::u16string& mask, std::u16string& literalMap, char16_t escape) {
  literalMap.clear();
  literalMap.reserve(mask.size());
  size_t i = 0;
  while (i < mask.size()) {
    if (mask[i] == escape) {
      mask.erase(i, 1);
      literalMap.push_back(u'X');
    } else {
      literalMap.push_back(u' ');
    }
    ++i;
  }
}

char16_t normalisedSymbol(char16_t c, uint32_t flags) {
  switch (c) {
    case u'x': return u'X';
    case u'z': return u'Z';
    case u'c': return u'C';
    case u's': return u'S';
    case u't': return u'T';
    case u'v': return u'V';
    case u'$': return hasFlag(flags, FM_FLAG_DOLLAR_SIGN_ALIAS) ? c : u'C';
    case u'+': return hasFlag(flags, FM_FLAG_PLUS_SIGN_ALIAS) ? c : u'S';
    case u'-': return hasFlag(flags, FM_FLAG_MINUS_SIGN_ALIAS) ? c : u'S';
    case u',': return hasFlag(flags, FM_FLAG_COMMA_ALIAS) ? c : u'T';
    case u'.': return hasFlag(flags, FM_FLAG_PERIOD_ALIAS) ? c : u'V';
    default: return c;
  }
}

void normaliseSymbols(MaskModel& model) {
  for (size_t i = 0; i < model.PicMask.size(); ++i) {
    if (!model.isMarked(i)) model.PicMask[i] = normalisedSymbol(model.PicMask[i], model.PicFlags);
  }
}

void deriveAttributes(MaskModel& model) {
  int32_t decimalCount = 0;
  bool afterPoint = false, hasX = false, hasS = false, numericHint = false;
  for (size_t i = 0; i < model.PicMask.size(); ++i) {
    if (model.isMarked(i)) continue;
    switch (model.PicMask[i]) {
      case u'X':
        ++model.MaxChars, ++model.MinChars, hasX = true;
        break;
      case u'9':
        ++model.MaxChars, ++model.MinChars, numericHint = true;
        if (afterPoint) ++decimalCount;
        break;
      case u'Z':
        ++model.MaxChars;
        if (afterPoint) ++decimalCount;
        break;
      case u'S':
        hasS = true, numericHint = true;
        break;
      case u'V':
        afterPoint = true, numericHint = true;
        break;
      case u'C':
      case u'T':
        numericHint = true;
        break;
      default:
        break;
    }
  }

  const uint32_t flags = model.PicFlags;
  if (hasFlag(flags, FM_FLAG_ALPHA)) model.FormatType = kAlphaFormat;
  else if (hasFlag(flags, FM_FLAG_NUMERIC)) model.FormatType = kNumericFormat;
  else if (hasX) model.FormatType = kAlphaFormat;
  else model.FormatType = numericHint ? kNumericFormat : kAlphaFormat;
  const bool numeric = model.FormatType == kNumericFormat;

  if (hasFlag(flags, FM_FLAG_LEFT_ENTRY)) model.FormatMode = kLeftEntry;
  else if (hasFlag(flags, FM_FLAG_RIGHT_ENTRY)) model.FormatMode = kRightEntry;
  else if (hasFlag(flags, FM_FLAG_CENTERED)) model.FormatMode = kCentered;
  else model.FormatMode = numeric ? kRightEntry : kLeftEntry;

  if (hasFlag(flags, FM_FLAG_TRUNCATE)) model.Truncate = 1;
  else if (hasFlag(flags, FM_FLAG_NO_TRUNCATE)) model.Truncate = 0;
  else model.Truncate = numeric ? 0 : 1;

  if (hasFlag(flags, FM_FLAG_TRIM)) model.Trim = 1;
  else if (hasFlag(flags, FM_FLAG_NO_TRIM)) model.Trim = 0;
  else model.Trim = numeric && model.FormatMode == kCentered ? 1 : 0;

  if (numeric) {
    model.Signed = hasS ? 1 : 0;
    model.NoPlusSign = hasFlag(flags, FM_FLAG_NO_PLUS_SIGN) ? 1 : 0;
    model.DecimalChars = decimalCount;
  }
}

// Numeric masks keep one currency and one sign position, moved to the front
// in the order of their first appearance: the formatter floats them against
// the first digit shown, so where they stood in the mask does not matter.
void placeSignAndCurrency(MaskModel& model) {
  constexpr size_t kAbsent = std::u16string::npos;
  size_t firstC = kAbsent, firstS = kAbsent;
  std::u16string mask, literalMap;
  mask.reserve(model.PicMask.size() + 2);
  literalMap.reserve(model.LiteralMap.size() + 2);
  for (size_t i = 0; i < model.LiteralMap.size(); ++i) {
    const bool marked = model.isMarked(i);
    if (i < model.PicMask.size() && !marked) {
      const char16_t c = model.PicMask[i];
      if (c == u'C' || c == u'S') {
        size_t& first = c == u'C' ? firstC : firstS;
        if (first == kAbsent) first = i;
        continue;
      }
    }
    if (i < model.PicMask.size()) mask.push_back(model.PicMask[i]);
    literalMap.push_back(model.LiteralMap[i]);
  }
  std::u16string prefix;
  if (firstC != kAbsent && firstS != kAbsent) prefix = firstC < firstS ? u"CS" : u"SC";
  else if (firstC != kAbsent) prefix = u"C";
  else if (firstS != kAbsent) prefix = u"S";
  model.PicMask = prefix + mask;
  model.LiteralMap = std::u16string(prefix.size(), u' ') + literalMap;
}

int32_t totalChars(const MaskModel& model, const SymbolSettings& symbols) {
  int32_t total = int32_t(model.PicMask.size());
  const size_t firstC = model.PicMask.find(u'C');
  if (firstC != std::u16string::npos && !model.isMarked(firstC)) {
    total += int32_t(symbols.CurrencyString.size()) - 1;
  }
  return total;
}

}  // namespace

void setFormat(MaskModel& model, std::u16string_view mask, uint32_t flags, const SymbolSettings& symbols) {
  // Copied first: the caller may pass a view of the model's own raw mask.
  std::u16string raw(mask);
  model.PicMask = raw;
  model.RawPicMask = std::move(raw);
  model.LiteralMap.clear();
  model.PicFlags = flags;
  model.FormatType = model.FormatMode = model.TotalChars = model.MaxChars = model.MinChars = 0;
  model.Truncate = model.Trim = model.Signed = model.NoPlusSign = model.DecimalChars = 0;
  if (model.RawPicMask.empty()) return;

  const char16_t escape = symbols.MaskEscapeCharacter;
  if (!hasFlag(flags, FM_FLAG_PARENTHESIS_ALIAS)) model.PicMask = expandRepeats(model.PicMask, escape);
  markEscapes(model.PicMask, model.LiteralMap, escape);
  normaliseSymbols(model);
  deriveAttributes(model);
  if (model.FormatType == kNumericFormat) placeSignAndCurrency(model);
  model.TotalChars = totalChars(model, symbols);
}

}  // namespace kvx::fmtengine
