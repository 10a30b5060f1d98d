// The text a LABEL receive delivers: the reader device's wedge preamble,
// then the label's bytes in the device's ANSI code page, then the wedge
// postamble, as the record's data and data length.
//
// A preamble or postamble that is exactly one of the escape names \a \b \f
// \n \r \t \v \' \" \\ \? stands for that one character; any other text is
// used as it stands, and an empty one adds nothing.
//
// The whole text is cut to the data field's kMaxDataCharacters: the label
// gets what the preamble leaves, the postamble what is left after both, so
// a long label never runs past the field. The field is zero-terminated when
// the text is shorter.
#pragma once

#include <string>
#include <string_view>

#include "kvx/devapi/input_record.h"
#include "kvx/platform/text.h"

namespace kvx::devapi {

// The character an escape name stands for, or the text itself.
std::u16string expandEscapeName(std::u16string_view text);

void composeLabelData(InputRecord& input, std::u16string_view preamble, std::string_view label,
                      const platform::CodePage& page, std::u16string_view postamble);

}  // namespace kvx::devapi
