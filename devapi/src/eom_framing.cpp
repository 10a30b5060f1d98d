/*
 * Builds the outgoing bytes in one pass: length prefix, one byte per character, then terminators.
 * The size check comes first, so the writes after it need no checks of their own.
 */
#include "eom_framing.h"

#include "kvx/devapi.h"
#include "kvx/platform/text.h"

namespace kvx::devapi {

namespace {

size_t overheadOf(uint32_t method) {
  switch (method) {
    case kEomOneCharacter: return 1;
    case kEomTwoCharacters:
    case kEomLengthLowFirst:
    case kEomLengthHighFirst: return 2;
    default: return 0;
  }
}

}  // namespace

uint32_t frameMessage(std::u16string_view text, const EomSetting& eom, FramedMessage* framed) {
  // With a two-byte method 2046 characters just fit; 2047 would make 2049 bytes and are refused,
  // leaving `framed` untouched.
  if (text.size() > kMaxDataCharacters || text.size() + overheadOf(eom.method) > kMaxFramedBytes)
    return status::devapi::kMessageTooLong;
  const platform::CodePage& page = platform::CodePage::ansi();
  uint8_t* out = framed->bytes.data();
  // Fits 16 bits after the check above. A length of 300 (0x012C) goes out as 2C 01 low byte first.
  const auto length = static_cast<uint16_t>(text.size());
  if (eom.method == kEomLengthLowFirst) {
    *out++ = static_cast<uint8_t>(length & 0xFF);
    *out++ = static_cast<uint8_t>(length >> 8);
  } else if (eom.method == kEomLengthHighFirst) {
    *out++ = static_cast<uint8_t>(length >> 8);
    *out++ = static_cast<uint8_t>(length & 0xFF);
  }
  for (char16_t c : text) *out++ = page.fromUnicode(c);
  if (eom.method == kEomOneCharacter || eom.method == kEomTwoCharacters) *out++ = eom.eom1;
  if (eom.method == kEomTwoCharacters) *out++ = eom.eom2;
  framed->length = static_cast<size_t>(out - framed->bytes.data());
  return status::devapi::kSuccess;
}

}  // namespace kvx::devapi
