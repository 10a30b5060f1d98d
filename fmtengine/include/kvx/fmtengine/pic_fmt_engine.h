// PicFmtEngine: the picture format object without its COM shell.
//
// It holds one mask model, its symbol settings and the error record, and
// offers every member of the object under the member's own name (property
// accessors as get_/put_). The COM object forwards each call unchanged.
//
// Every member below that carries a method tag ends the same way: LastError
// becomes its result code and LastErrorID its tag, on success too. A failure
// with a description (only running out of memory has one) is handed to the
// error publisher, which the COM object uses to publish error information
// for the calling thread. The member then returns its result when ErrorLevel
// is exactly FM_ERROR_HIGH, and kResultOk at any other level.
//
// Outputs: a failed member leaves a text output unchanged; the unformat
// members set their number output to 0 before any work.
//
// Text inputs are views; a COM null string arrives as an empty view. In the
// symbol puts a text is empty when it has no characters or its first one is
// U+0000, and an empty text is ignored (the member still succeeds).
//
// One object is used from one thread at a time; it takes no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kvx/fmtengine/mask_model.h"
#include "kvx/fmtengine/method_tags.h"

namespace kvx::fmtengine {

class PicFmtEngine {
public:
  // Receives the description text (static storage) of a failure to publish.
  using ErrorPublisher = std::function<void(std::u16string_view description)>;

  // An empty mask, flags 0x11, the default symbols, FM_ERROR_HIGH, and a
  // clear error record.
  PicFmtEngine();

  void setErrorPublisher(ErrorPublisher publisher) { publisher_ = std::move(publisher); }

  // Direct views for persistence and the property pages; nothing recorded.
  const MaskModel& model() const { return model_; }
  const SymbolSettings& symbols() const { return symbols_; }
  // Replaces the symbol settings as loaded from persisted state, with no
  // check (an empty currency, a U+0000 character) and no parse: the loader
  // then calls SetFormatInfo with the loaded mask and flags.
  void restoreSymbols(const SymbolSettings& symbols) { symbols_ = symbols; }

  // The mask and flags.
  int32_t SetFormatInfo(std::u16string_view picMask, int32_t picFlags);
  int32_t get_RawPicMask(std::u16string& rawPicMask);
  int32_t get_PicMask(std::u16string& picMask);
  int32_t put_PicMask(std::u16string_view picMask);
  int32_t get_PicFlags(int32_t& picFlags);
  int32_t put_PicFlags(int32_t picFlags);

  // The derived attributes.
  int32_t get_FormatType(int16_t& formatType);
  int32_t get_FormatMode(int16_t& formatMode);
  int32_t GetTotalChars(int16_t& totalChars);
  int32_t GetMaxChars(int16_t& maxChars);
  int32_t GetMinChars(int16_t& minChars);
  int32_t get_Truncate(int32_t& truncate);
  int32_t get_Trim(int32_t& trim);
  int32_t get_Signed(int32_t& isSigned);
  int32_t get_NoPlusSign(int32_t& noPlusSign);
  int32_t get_DecimalChars(int16_t& decimalChars);

  // The symbol settings. Only the escape character parses the mask again.
  int32_t get_DecimalCharacter(std::u16string& text);
  int32_t put_DecimalCharacter(std::u16string_view text);
  int32_t get_SeparatorCharacter(std::u16string& text);
  int32_t put_SeparatorCharacter(std::u16string_view text);
  int32_t get_CurrencyString(std::u16string& text);
  int32_t put_CurrencyString(std::u16string_view text);
  int32_t get_OverflowCharacter(std::u16string& text);
  int32_t put_OverflowCharacter(std::u16string_view text);
  int32_t get_MaskEscapeCharacter(std::u16string& text);
  int32_t put_MaskEscapeCharacter(std::u16string_view text);

  // Formatting. Numbers are first printed as the classic C locale does
  // ("%d", "%.*f" with DecimalChars digits); the floating-point ones then use
  // DecimalCharacter in place of '.', so the text aligns on the mask's
  // decimal point whatever that character is.
  int32_t FormatShort(int16_t value, std::u16string& formatted);
  int32_t FormatInt(int32_t value, std::u16string& formatted);
  int32_t FormatLong(int32_t value, std::u16string& formatted);
  int32_t FormatFloat(float value, std::u16string& formatted);
  int32_t FormatDouble(double value, std::u16string& formatted);
  int32_t FormatString(std::u16string_view value, std::u16string& formatted);
  int32_t FormatValue(std::u16string_view value, std::u16string& formatted);

  // Unformatting. The number members give 0 for masks that are not numeric;
  // the floating-point ones read the last DecimalChars characters as the
  // fraction.
  int32_t UnformatShort(std::u16string_view formatted, int16_t& value);
  int32_t UnformatInt(std::u16string_view formatted, int32_t& value);
  int32_t UnformatLong(std::u16string_view formatted, int32_t& value);
  int32_t UnformatFloat(std::u16string_view formatted, float& value);
  int32_t UnformatDouble(std::u16string_view formatted, double& value);
  int32_t UnformatString(std::u16string_view formatted, std::u16string& value);

  int32_t GetIndexPosition(int16_t index, int16_t& position);
  // kResultOk when the character may go into input position `index`,
  // kResultFalse when not (recorded as LastError 1, with no description).
  int32_t ValidateChar(char16_t character, int16_t index);

  // Records that `tag`'s result could not be handed to the caller because
  // memory ran out (the COM object copying a text result): the same record,
  // description and return as a failure inside the member.
  int32_t recordOutOfMemory(FM_METHOD_TAG tag);

  // The error record; these record nothing.
  int32_t get_ErrorLevel(int32_t& level) const;
  int32_t put_ErrorLevel(int32_t level);  // stored unchecked
  int32_t get_LastError(int32_t& lastError) const;
  int32_t get_LastErrorID(int32_t& lastErrorId) const;

private:
  template <typename Work>
  int32_t record(FM_METHOD_TAG tag, Work&& work);
  int32_t formatInteger(FM_METHOD_TAG tag, int32_t value, std::u16string& formatted);
  int32_t formatFloating(FM_METHOD_TAG tag, double value, std::u16string& formatted);
  int32_t putCharacter(FM_METHOD_TAG tag, std::u16string_view text, char16_t& setting);
  int32_t getCharacter(FM_METHOD_TAG tag, char16_t setting, std::u16string& text);
  template <typename Number, typename Scan>
  int32_t unformatNumber(FM_METHOD_TAG tag, std::u16string_view formatted, Number& value, bool withFraction,
                         Scan scan);

  MaskModel model_;
  SymbolSettings symbols_;
  int32_t errorLevel_ = FM_ERROR_HIGH;
  int32_t lastError_ = kResultOk;
  int32_t lastErrorId_ = FM_NO_METHOD_ERROR;
  ErrorPublisher publisher_;
};

}  // namespace kvx::fmtengine
