/*
 * Writes and reads the settings of a picture format as one sequence: version, raw mask, currency
 * text, four single characters, flags. Numbers are four bytes, low byte first; a text is its byte
 * count followed by UTF-16 units, low byte first, with a closing U+0000 that the count includes.
 * Writer, reader and size function each spell out this layout, so a change to one must be made in
 * all three.
 */
#include "pic_fmt_settings_stream.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kvx::fmtengine {

using namespace kvx::com;

namespace {

// Large enough for any real mask in one piece, small enough that a forged
// count cannot make us allocate ahead of the data.
constexpr uint32_t kReadPiece = 64 * 1024;

// A stream may report success and deliver fewer bytes at its end; that becomes a read fault, so
// callers never use a half-filled buffer.
HRESULT readExactly(IStream* stream, void* buffer, ULONG size) {
  ULONG read = 0;
  HRESULT hr = stream->Read(buffer, size, &read);
  if (FAILED(hr)) return hr;
  return read == size ? S_OK : STG_E_READFAULT;
}

HRESULT writeAll(IStream* stream, const void* buffer, ULONG size) {
  ULONG written = 0;
  HRESULT hr = stream->Write(buffer, size, &written);
  if (FAILED(hr)) return hr;
  return written == size ? S_OK : STG_E_WRITEFAULT;
}

HRESULT readNumber(IStream* stream, uint32_t& value) {
  std::array<uint8_t, 4> bytes{};
  if (HRESULT hr = readExactly(stream, bytes.data(), 4); FAILED(hr)) return hr;
  // Built byte by byte, so the host's byte order does not matter: 01 02 00 00 gives 513.
  value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return S_OK;
}

HRESULT writeNumber(IStream* stream, uint32_t value) {
  const std::array<uint8_t, 4> bytes{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return writeAll(stream, bytes.data(), 4);
}

// Assigns `text` only at the end, so a failed read leaves the old value.
HRESULT readText(IStream* stream, std::u16string& text) {
  uint32_t byteCount = 0;
  if (HRESULT hr = readNumber(stream, byteCount); FAILED(hr)) return hr;
  std::vector<uint8_t> bytes;
  // A count of 150000 is read as 65536, 65536 and 18928 bytes; a count of 0 skips the loop and
  // gives an empty text.
  while (bytes.size() < byteCount) {
    const size_t piece = std::min<size_t>(kReadPiece, byteCount - bytes.size());
    const size_t start = bytes.size();
    bytes.resize(start + piece);
    if (HRESULT hr = readExactly(stream, bytes.data() + start, static_cast<ULONG>(piece)); FAILED(hr)) return hr;
  }
  // An odd last byte is dropped.
  std::u16string read(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < read.size(); ++i) read[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  text = read.substr(0, read.find(u'\0'));
  return S_OK;
}

HRESULT writeText(IStream* stream, std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(2 * text.size() + 2);
  for (char16_t c : text) {
    bytes.push_back(uint8_t(c));
    bytes.push_back(uint8_t(c >> 8));
  }
  // "AB" becomes count 6, then 41 00 42 00 00 00.
  bytes.push_back(0);
  bytes.push_back(0);
  if (HRESULT hr = writeNumber(stream, static_cast<uint32_t>(bytes.size())); FAILED(hr)) return hr;
  return writeAll(stream, bytes.data(), static_cast<ULONG>(bytes.size()));
}

// An empty text keeps the current character, so a stored U+0000 does not clear it.
HRESULT readCharacter(IStream* stream, char16_t& character) {
  std::u16string text;
  if (HRESULT hr = readText(stream, text); FAILED(hr)) return hr;
  if (!text.empty()) character = text.front();
  return S_OK;
}

}  // namespace

HRESULT writeSettings(IStream* stream, const SavedSettings& settings) {
  if (!stream) return E_POINTER;
  const SymbolSettings& s = settings.symbols;
  HRESULT hr = writeNumber(stream, kSettingsStreamVersion);
  if (SUCCEEDED(hr)) hr = writeText(stream, settings.rawPicMask);
  if (SUCCEEDED(hr)) hr = writeText(stream, s.CurrencyString);
  // A U+0000 is still written as one unit, which keeps each record at the 8 bytes
  // settingsStreamSize counts.
  for (char16_t c : {s.DecimalCharacter, s.SeparatorCharacter, s.OverflowCharacter, s.MaskEscapeCharacter})
    if (SUCCEEDED(hr)) hr = writeText(stream, std::u16string_view(&c, 1));
  if (SUCCEEDED(hr)) hr = writeNumber(stream, static_cast<uint32_t>(settings.picFlags));
  return hr;
}

// Fills `settings` field by field; after a failure the earlier fields are new and the rest
// unchanged, which PicFmt::Load relies on.
HRESULT readSettings(IStream* stream, SavedSettings& settings) {
  if (!stream) return E_POINTER;
  SymbolSettings& s = settings.symbols;
  uint32_t version = 0;
  if (HRESULT hr = readNumber(stream, version); FAILED(hr)) return hr;
  // Lower versions are read with this same layout; higher ones are refused before `settings` is
  // touched.
  if (version > kSettingsStreamVersion) return E_FAIL;
  if (HRESULT hr = readText(stream, settings.rawPicMask); FAILED(hr)) return hr;
  if (HRESULT hr = readText(stream, s.CurrencyString); FAILED(hr)) return hr;
  for (char16_t* c : {&s.DecimalCharacter, &s.SeparatorCharacter, &s.OverflowCharacter, &s.MaskEscapeCharacter})
    if (HRESULT hr = readCharacter(stream, *c); FAILED(hr)) return hr;
  uint32_t flags = 0;
  if (HRESULT hr = readNumber(stream, flags); FAILED(hr)) return hr;
  settings.picFlags = static_cast<int32_t>(flags);
  return S_OK;
}

// A 5-unit mask and a 1-unit currency text give 8 + 16 + 8 + 32 = 64 bytes.
uint64_t settingsStreamSize(const SavedSettings& settings) {
  // Version and flags, the two texts, four one-character records.
  return 8 + (4 + 2 * settings.rawPicMask.size() + 2) + (4 + 2 * settings.symbols.CurrencyString.size() + 2) +
         4 * (4 + 4);
}

}  // namespace kvx::fmtengine
