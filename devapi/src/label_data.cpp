/*
 * Expands wedge texts and joins them with a label in the record's data field. Composing copies
 * preamble and postamble as they stand, so escape names must be expanded beforehand.
 */
#include "label_data.h"

#include <algorithm>

namespace kvx::devapi {

namespace {

struct EscapeName {
  char16_t letter;  // the character after the backslash
  char16_t character;
};

constexpr EscapeName kEscapeNames[] = {
    {u'a', 7}, {u'b', 8}, {u'f', 12}, {u'n', 10}, {u'r', 13}, {u't', 9},
    {u'v', 11}, {u'\'', u'\''}, {u'"', u'"'}, {u'\\', u'\\'}, {u'?', u'?'},
};

}  // namespace

std::u16string expandEscapeName(std::u16string_view text) {
  // An unknown pair such as \q matches no entry and comes back whole.
  if (text.size() == 2 && text[0] == u'\\') {
    for (const EscapeName& name : kEscapeNames) {
      if (text[1] == name.letter) return std::u16string(1, name.character);
    }
  }
  return std::u16string(text);
}

void composeLabelData(InputRecord& input, std::u16string_view preamble, std::string_view label,
                      const platform::CodePage& page, std::u16string_view postamble) {
  size_t length = 0;
  const auto append = [&](std::u16string_view text) {
    // `length` never passes the capacity, so the subtraction can't wrap.
    const size_t taken = std::min(text.size(), kMaxDataCharacters - length);
    std::copy_n(text.begin(), taken, input.data + length);
    length += taken;
  };
  append(preamble);
  const size_t labelTaken = std::min(label.size(), kMaxDataCharacters - length);
  // The cast keeps bytes above 0x7F from turning negative where char is signed.
  for (size_t i = 0; i < labelTaken; ++i) input.data[length++] = page.toUnicode(static_cast<uint8_t>(label[i]));
  append(postamble);
  // A completely full field has no terminator; readers must go by dataLength.
  if (length < kMaxDataCharacters) input.data[length] = 0;
  input.dataLength = static_cast<uint32_t>(length);
}

}  // namespace kvx::devapi
