/*
 * Applies a picture mask to numbers and text, takes formatted text apart again, and remembers how
 * the last call went. Two pieces of state drive it: the mask model, which setFormat derives from
 * the raw mask and the flags, and the symbol settings, which parsing and formatting both read.
 * Members do their work inside record(), which turns exhausted memory into a result code and
 * stores the outcome under the member's tag; the error-record members bypass it. A new mask, new
 * flags or a new escape character rebuilds the model at once, so later calls work from the new
 * parse.
 */
#include "kvx/fmtengine/pic_fmt_engine.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "kvx/fmtengine/formatter.h"
#include "kvx/fmtengine/number_text.h"
#include "kvx/fmtengine/picture_parser.h"
#include "kvx/fmtengine/unformatter.h"

namespace kvx::fmtengine {
namespace {

// A leading NUL counts as empty too. Callers may read text[0] once this has returned false.
bool isEmptyText(std::u16string_view text) { return text.empty() || text[0] == u'\0'; }

}  // namespace

PicFmtEngine::PicFmtEngine() { setFormat(model_, {}, kInitialPicFlags, symbols_); }

// Runs one member's work and records its outcome. Running out of memory is
// the only failure a member can meet; std::length_error (a text beyond what
// a string may hold) is the same exhaustion by another name.
template <typename Work>
int32_t PicFmtEngine::record(FM_METHOD_TAG tag, Work&& work) {
  int32_t result = kResultOk;
  int32_t description = kDescriptionNone;
  try {
    result = work();
  } catch (const std::bad_alloc&) {
    result = kResultOutOfMemory;
    description = kDescriptionOutOfMemory;
  } catch (const std::length_error&) {
    result = kResultOutOfMemory;
    description = kDescriptionOutOfMemory;
  }
  // Written on success as well, so each call that comes through here replaces the outcome of the
  // one before.
  lastError_ = result;
  lastErrorId_ = tag;
  if (result != kResultOk && description != kDescriptionNone && publisher_) {
    // Publishing may itself need memory that is not there; the record above
    // already holds the outcome, so that second failure is dropped.
    try {
      publisher_(errorDescription(description));
    } catch (const std::bad_alloc&) {
    }
  }
  // At any level other than FM_ERROR_HIGH the caller gets kResultOk even after a failure and has
  // to ask get_LastError.
  return errorLevel_ == FM_ERROR_HIGH ? result : kResultOk;
}

// --- The mask and flags ---

int32_t PicFmtEngine::recordOutOfMemory(FM_METHOD_TAG tag) {
  // Throwing inside the work sends a failure met outside record() down the usual path: stored,
  // published, filtered by level. The return type is spelled out because a body that only throws
  // would deduce void, which record() cannot assign to its result.
  return record(tag, []() -> int32_t { throw std::bad_alloc(); });
}

int32_t PicFmtEngine::SetFormatInfo(std::u16string_view picMask, int32_t picFlags) {
  return record(FM_SETFORMATINFO, [&] {
    setFormat(model_, picMask, uint32_t(picFlags), symbols_);
    return kResultOk;
  });
}

int32_t PicFmtEngine::get_RawPicMask(std::u16string& rawPicMask) {
  return record(FM_GETRAWPICMASK, [&] {
    rawPicMask = std::u16string(model_.RawPicMask);
    return kResultOk;
  });
}

int32_t PicFmtEngine::get_PicMask(std::u16string& picMask) {
  return record(FM_GETPICMASK, [&] {
    picMask = std::u16string(model_.PicMask);
    return kResultOk;
  });
}

int32_t PicFmtEngine::put_PicMask(std::u16string_view picMask) {
  return record(FM_PUTPICMASK, [&] {
    setFormat(model_, picMask, model_.PicFlags, symbols_);
    return kResultOk;
  });
}

int32_t PicFmtEngine::get_PicFlags(int32_t& picFlags) {
  return record(FM_GETPICFLAGS, [&] {
    picFlags = int32_t(model_.PicFlags);
    return kResultOk;
  });
}

int32_t PicFmtEngine::put_PicFlags(int32_t picFlags) {
  return record(FM_PUTPICFLAGS, [&] {
    // Parses from the raw mask because PicMask has lost information: '$' may have become 'C' and
    // '9(3)' has become '999', so a new alias flag could not bring the typed form back. Passing
    // the model's own text works because setFormat copies it before touching the model.
    setFormat(model_, model_.RawPicMask, uint32_t(picFlags), symbols_);
    return kResultOk;
  });
}

// --- The derived attributes ---

#define KVX_FMT_GETTER(member, tag, type, field) \
  int32_t PicFmtEngine::member(type& out) {      \
    return record(tag, [&] {                     \
      out = type(model_.field);                  \
      return kResultOk;                          \
    });                                          \
  }

// These getters only copy what setFormat last derived. Signed, NoPlusSign and DecimalChars are
// filled in for numeric masks alone and read 0 otherwise.
KVX_FMT_GETTER(get_FormatType, FM_GETFORMATTYPE, int16_t, FormatType)
KVX_FMT_GETTER(get_FormatMode, FM_GETFORMATMODE, int16_t, FormatMode)
KVX_FMT_GETTER(GetTotalChars, FM_GETTOTALCHARS, int16_t, TotalChars)
KVX_FMT_GETTER(GetMaxChars, FM_GETMAXCHARS, int16_t, MaxChars)
KVX_FMT_GETTER(GetMinChars, FM_GETMINCHARS, int16_t, MinChars)
KVX_FMT_GETTER(get_Truncate, FM_GETTRUNCATE, int32_t, Truncate)
KVX_FMT_GETTER(get_Trim, FM_GETTRIM, int32_t, Trim)
KVX_FMT_GETTER(get_Signed, FM_GETSIGNED, int32_t, Signed)
KVX_FMT_GETTER(get_NoPlusSign, FM_GETNOPLUSSIGN, int32_t, NoPlusSign)
KVX_FMT_GETTER(get_DecimalChars, FM_GETDECIMALCHARS, int16_t, DecimalChars)

#undef KVX_FMT_GETTER

// --- The symbol settings ---

int32_t PicFmtEngine::getCharacter(FM_METHOD_TAG tag, char16_t setting, std::u16string& text) {
  return record(tag, [&] {
    text = std::u16string(1, setting);
    return kResultOk;
  });
}

int32_t PicFmtEngine::putCharacter(FM_METHOD_TAG tag, std::u16string_view text, char16_t& setting) {
  return record(tag, [&] {
    // Only the first character counts: "abc" sets 'a'. Empty text keeps the old setting and still
    // reports kResultOk.
    if (!isEmptyText(text)) setting = text[0];
    return kResultOk;
  });
}

int32_t PicFmtEngine::get_DecimalCharacter(std::u16string& text) {
  return getCharacter(FM_GETTDECIMALCHARACTER, symbols_.DecimalCharacter, text);
}
int32_t PicFmtEngine::put_DecimalCharacter(std::u16string_view text) {
  return putCharacter(FM_PUTDECIMALCHARACTER, text, symbols_.DecimalCharacter);
}
int32_t PicFmtEngine::get_SeparatorCharacter(std::u16string& text) {
  return getCharacter(FM_GETSEPARATORCHARACTER, symbols_.SeparatorCharacter, text);
}
int32_t PicFmtEngine::put_SeparatorCharacter(std::u16string_view text) {
  return putCharacter(FM_PUTSEPARATORCHARACTER, text, symbols_.SeparatorCharacter);
}
int32_t PicFmtEngine::get_OverflowCharacter(std::u16string& text) {
  return getCharacter(FM_GETOVERFLOWCHARACTER, symbols_.OverflowCharacter, text);
}
int32_t PicFmtEngine::put_OverflowCharacter(std::u16string_view text) {
  return putCharacter(FM_PUTOVERFLOWCHARACTER, text, symbols_.OverflowCharacter);
}
int32_t PicFmtEngine::get_MaskEscapeCharacter(std::u16string& text) {
  return getCharacter(FM_GETMASKESCAPECHARACTER, symbols_.MaskEscapeCharacter, text);
}

int32_t PicFmtEngine::put_MaskEscapeCharacter(std::u16string_view text) {
  return record(FM_PUTMASKESCAPECHARACTER, [&] {
    if (isEmptyText(text)) return kResultOk;
    symbols_.MaskEscapeCharacter = text[0];
    // The escape decides which mask characters are literals, so the model is rebuilt from the raw
    // mask. Without the minus alias flag, 99~-99 holds a sign position under '^' but a literal '-'
    // under '~'.
    setFormat(model_, model_.RawPicMask, model_.PicFlags, symbols_);
    return kResultOk;
  });
}

int32_t PicFmtEngine::get_CurrencyString(std::u16string& text) {
  return record(FM_GETCURRENCYSTRING, [&] {
    text = std::u16string(symbols_.CurrencyString);
    return kResultOk;
  });
}

int32_t PicFmtEngine::put_CurrencyString(std::u16string_view text) {
  return record(FM_PUTCURRENCYSTRING, [&] {
    // Unlike the one-character settings, the whole text is kept. Empty text is ignored, so the
    // currency cannot be cleared through here.
    if (!isEmptyText(text)) symbols_.CurrencyString.assign(text);
    return kResultOk;
  });
}

// --- Formatting ---

int32_t PicFmtEngine::formatInteger(FM_METHOD_TAG tag, int32_t value, std::u16string& formatted) {
  return record(tag, [&] {
    formatted = formatPicture(model_, symbols_, integerText(value)).text;
    return kResultOk;
  });
}

int32_t PicFmtEngine::formatFloating(FM_METHOD_TAG tag, double value, std::u16string& formatted) {
  return record(tag, [&] {
    NumberTextBuffer buffer;
    // The view has to start at the beginning of buffer: the replacement below edits buffer, and
    // formatPicture then reads the result through text. With ',' as DecimalCharacter, a converted
    // "12.50" reaches the formatter as "12,50".
    const std::u16string_view text = fixedText(value, model_.DecimalChars, buffer);
    // The conversion always writes '.'; the mask aligns on DecimalCharacter.
    std::replace(buffer.begin(), buffer.begin() + text.size(), u'.', symbols_.DecimalCharacter);
    formatted = formatPicture(model_, symbols_, text).text;
    return kResultOk;
  });
}

int32_t PicFmtEngine::FormatShort(int16_t value, std::u16string& formatted) {
  return formatInteger(FM_FORMATSHORT, value, formatted);
}

int32_t PicFmtEngine::FormatInt(int32_t value, std::u16string& formatted) {
  return formatInteger(FM_FORMATINT, value, formatted);
}

int32_t PicFmtEngine::FormatLong(int32_t value, std::u16string& formatted) {
  return formatInteger(FM_FORMATLONG, value, formatted);
}

int32_t PicFmtEngine::FormatFloat(float value, std::u16string& formatted) {
  return formatFloating(FM_FORMATFLOAT, double(value), formatted);
}

int32_t PicFmtEngine::FormatDouble(double value, std::u16string& formatted) {
  return formatFloating(FM_FORMATDOUBLE, value, formatted);
}

int32_t PicFmtEngine::FormatString(std::u16string_view value, std::u16string& formatted) {
  return record(FM_FORMATSTRING, [&] {
    // The text goes to the formatter as given; a '.' in it is not turned into DecimalCharacter as
    // formatFloating does.
    formatted = formatPicture(model_, symbols_, value).text;
    return kResultOk;
  });
}

int32_t PicFmtEngine::FormatValue(std::u16string_view value, std::u16string& formatted) {
  return record(FM_FORMATVALUE, [&] {
    formatted = formatPicture(model_, symbols_, value).text;
    return kResultOk;
  });
}

// --- Unformatting ---

template <typename Number, typename Scan>
int32_t PicFmtEngine::unformatNumber(FM_METHOD_TAG tag, std::u16string_view formatted, Number& value,
                                     bool withFraction, Scan scan) {
  // Set before the work starts, so the caller reads 0 after an alpha mask, an empty result or
  // exhausted memory.
  value = 0;
  return record(tag, [&] {
    if (model_.FormatType != kNumericFormat) return kResultOk;
    std::u16string text = unformatPicture(model_, symbols_, formatted);
    // unformatPicture skips the decimal position, so the point is put back by count: with two
    // decimals "12345" becomes "123.45".
    if (withFraction) text = decimalPointText(text, model_.DecimalChars);
    // Without decimals the text can be empty, and value then keeps its 0.
    if (!text.empty()) value = scan(text);
    return kResultOk;
  });
}

int32_t PicFmtEngine::UnformatShort(std::u16string_view formatted, int16_t& value) {
  return unformatNumber(FM_UNFORMATSHORT, formatted, value, false, scanShort);
}
int32_t PicFmtEngine::UnformatInt(std::u16string_view formatted, int32_t& value) {
  // The integer members leave the point out, so 123.45 under the mask 999.99 reaches scanInt as
  // 12345.
  return unformatNumber(FM_UNFORMATINT, formatted, value, false, scanInt);
}
int32_t PicFmtEngine::UnformatLong(std::u16string_view formatted, int32_t& value) {
  return unformatNumber(FM_UNFORMATLONG, formatted, value, false, scanLong);
}
int32_t PicFmtEngine::UnformatFloat(std::u16string_view formatted, float& value) {
  return unformatNumber(FM_UNFORMATFLOAT, formatted, value, true, scanFloat);
}
int32_t PicFmtEngine::UnformatDouble(std::u16string_view formatted, double& value) {
  return unformatNumber(FM_UNFORMATDOUBLE, formatted, value, true, scanDouble);
}

int32_t PicFmtEngine::UnformatString(std::u16string_view formatted, std::u16string& value) {
  return record(FM_UNFORMATSTRING, [&] {
    // Alpha masks are served too. The assignment comes after the text is complete, so value keeps
    // its old content if memory runs out.
    value = unformatPicture(model_, symbols_, formatted);
    return kResultOk;
  });
}

// --- Position questions ---

int32_t PicFmtEngine::GetIndexPosition(int16_t index, int16_t& position) {
  return record(FM_GETINDEXPOSITION, [&] {
    position = indexPosition(model_, symbols_, index);
    return kResultOk;
  });
}

int32_t PicFmtEngine::ValidateChar(char16_t character, int16_t index) {
  // A refused character is recorded as kResultFalse, with no description and so nothing published.
  // The caller sees it as the return value only at FM_ERROR_HIGH.
  return record(FM_VALIDATECHAR, [&] { return isValidChar(model_, character, index) ? kResultOk : kResultFalse; });
}

// --- The error record ---

int32_t PicFmtEngine::get_ErrorLevel(int32_t& level) const {
  // The members from here on stay out of record(), because reading the error record through it
  // would overwrite it.
  level = errorLevel_;
  return kResultOk;
}

int32_t PicFmtEngine::put_ErrorLevel(int32_t level) {
  // Any number is stored; record() only tests for FM_ERROR_HIGH.
  errorLevel_ = level;
  return kResultOk;
}

int32_t PicFmtEngine::get_LastError(int32_t& lastError) const {
  lastError = lastError_;
  return kResultOk;
}

int32_t PicFmtEngine::get_LastErrorID(int32_t& lastErrorId) const {
  lastErrorId = lastErrorId_;
  return kResultOk;
}

}  // namespace kvx::fmtengine
