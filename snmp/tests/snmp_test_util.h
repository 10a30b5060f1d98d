// Helpers shared by the SNMP library's tests: byte strings written as hex,
// BER elements assembled from parts, taking ownership of returned texts,
// and checking raised status codes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ber/ber_codec.h"
#include "kvx/platform/status_exception.h"
#include "kvx/snmp/message.h"

namespace kvx::test {

using Bytes = std::vector<uint8_t>;

// "30 23 02 01" -> bytes; spaces are ignored.
inline Bytes hex(std::string_view text) {
  Bytes bytes;
  int high = -1;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  return bytes;
}

inline std::string toHex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One element with a minimal length field.
inline Bytes tlv(uint8_t tag, const Bytes& content) {
  Bytes element{tag};
  size_t n = content.size();
  if (n <= 0x7F) {
    element.push_back(static_cast<uint8_t>(n));
  } else if (n <= 0xFF) {
    element.insert(element.end(), {0x81, static_cast<uint8_t>(n)});
  } else {
    element.insert(element.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  }
  element.insert(element.end(), content.begin(), content.end());
  return element;
}

inline Bytes seq(const Bytes& content) { return tlv(0x30, content); }
inline Bytes integer(uint8_t value) { return tlv(0x02, {value}); }
inline Bytes octets(std::string_view text) { return tlv(0x04, Bytes(text.begin(), text.end())); }

// Encodes with the library's codec.
inline Bytes encode(const kvx_SnmpMsg& message) {
  int length = -1;
  std::unique_ptr<unsigned char[]> bytes(kvx::snmp::ber::encodeMessage(message, &length));
  if (length <= 0) return {};
  return Bytes(bytes.get(), bytes.get() + length);
}

// Decodes from an exactly sized heap copy, so that a read past the end is
// caught by the address sanitizer.
inline std::unique_ptr<kvx_SnmpMsg> decode(const Bytes& bytes) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.empty() ? 1 : bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return std::unique_ptr<kvx_SnmpMsg>(kvx::snmp::ber::decodeMessage(copy.get(), static_cast<int>(bytes.size())));
}

// Takes a text the library returned for the caller to free.
inline std::u16string adopt(char16_t* text) {
  std::unique_ptr<char16_t[]> owned(text);
  return owned ? std::u16string(owned.get()) : std::u16string();
}

// The code of the StatusException that body raises, or 0 when it raises none.
inline uint32_t raisedCode(const std::function<void()>& body, bool* continuable = nullptr) {
  try {
    body();
  } catch (const kvx::StatusException& failure) {
    if (continuable) *continuable = failure.continuable();
    return failure.code();
  }
  return 0;
}

}  // namespace kvx::test
