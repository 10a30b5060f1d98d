// CRegistry: one open key of the device registry, with every registry failure
// turned into a status code of facility 0x12E.
//
// The class is compiled into each library that uses it (kvxcommon is linked
// privately), so every library has its own copy with the same behaviour.
//
// Failures. Each failing operation writes its debug line (where it has one)
// and raises its code with kvx::raise: continuable, with the registry error
// number as the one parameter unless a comment says otherwise. A thread that
// installs a kvx::ContinuationHandler answering Continue resumes right after
// the failed step: the operation then returns as if nothing had been read or
// written. The quiet forms log the code through KVXLogEvent(code, error, 0)
// instead of raising.
//
// Strings are UTF-16 (char16_t) with a terminator; sizes of string buffers
// are in characters, sizes of data in bytes. A string read is always
// terminated inside the caller's buffer: a stored string that leaves no room
// for the terminator fails as a buffer that is too small.
#pragma once

#include <cstdint>

#include "kvx/platform/guid.h"
#include "kvx/platform/registry.h"

namespace kvx::hresult {
// The results that CLSIDFromProgID raises as exception codes.
inline constexpr uint32_t kClassNotRegistered = 0x80040154;  // REGDB_E_CLASSNOTREG
inline constexpr uint32_t kInvalidClassString = 0x800401F3;  // CO_E_CLASSSTRING
// HRESULT_FROM_WIN32 of a registry error number.
constexpr uint32_t fromWin32(uint32_t error) { return error == 0 ? 0 : 0x80070000u | (error & 0xFFFFu); }
}  // namespace kvx::hresult

class CRegistry {
public:
  using HKEY = kvx::platform::HKEY;

  CRegistry() = default;
  // Closes the key when one is open.
  ~CRegistry();
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  // Creates or opens parent\subkey and keeps it (closing a key kept before).
  // "CRegistry::Create Error\n", 0xC12E000A.
  void Create(HKEY parent, const char16_t* subkey);
  // Opens parent\subkey and keeps it. "CRegistry::Open Error\n", 0xC12E000E.
  void Open(HKEY parent, const char16_t* subkey);

  // Creates root\key\subkey (root\key when subkey is null) and, when text is
  // given, sets its unnamed value to that string; the key is closed again.
  // A key of 256 characters or more: 0xC12E0003 without parameter
  // ("...KeyTooLarge1"); a path over 255 characters: 0xC12E0003 without
  // parameter ("...KeyTooLarge2"); nothing is created in either case.
  // Create failed: 0xC12E0004; set failed: 0xC12E0005.
  static void SetKeyAndValue(HKEY root, const char16_t* key, const char16_t* subkey, const char16_t* text);

  // String value, terminator counted. "CRegistry::SetValue (string type)
  // Error\n", 0xC12E000B, logged instead of raised when quiet.
  void SetValue(const char16_t* name, const char16_t* text, bool quiet = false);
  // DWORD value. "CRegistry::SetValue (integer type) Error\n", 0xC12E000B.
  void SetValue(const char16_t* name, uint32_t value, bool quiet = false);
  // Any type. "CRegistry::SetValue (Generic type) Error\n", 0xC12E000B.
  void SetValue(const char16_t* name, uint32_t type, const void* data, uint32_t size, bool quiet = false);

  // Reads a string value (REG_SZ or REG_EXPAND_SZ) into buffer of
  // `characters` characters. Read failed: 0xC12E000C; another type:
  // 0xC12E000D with the type as parameter.
  void QueryValue(const char16_t* name, char16_t* buffer, int characters);
  // Same read without raising: returns the registry error, *found tells
  // whether the read succeeded. A value that is not a string fails with
  // kUnsupportedType (1630) and leaves an empty string in the buffer.
  uint32_t QueryValue(const char16_t* name, char16_t* buffer, int characters, bool* found);
  // DWORD read. A missing value only clears *found; other failures clear it
  // and raise "CRegistry::QueryValue with 3 parameters Error\n", 0xC12E000C.
  void QueryValue(const char16_t* name, uint32_t* value, bool* found);
  // Strict DWORD read: 0xC12E000C when it fails, 0xC12E000D (parameter: the
  // type) when the value is not a DWORD. *value changes only on success.
  void QueryValue(const char16_t* name, uint32_t* value);
  // Any type, buffer rules of the registry API. "CRegistry::QueryValue
  // (Generic type) Error\n" and 0xC12E000C: raised when `raise` is set,
  // otherwise logged as an event and returned. Returns 0 on success.
  uint32_t QueryValue(const char16_t* name, uint32_t* type, void* data, uint32_t* size, bool raise = true);

  // The value at index. Success and kNoMoreItems (259) return quietly;
  // other errors are returned and, unless quiet, raise "CRegistry::EnumValue
  // Error\n", 0xC12E000C.
  uint32_t EnumValue(uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* type, void* data,
                     uint32_t* dataLength, bool quiet = false);
  // The first value at or after *index whose type is REG_SZ, REG_EXPAND_SZ or
  // REG_MULTI_SZ; *index is moved onto it past values of other types. name
  // holds nameLength characters, *dataLength is the data buffer's size in and
  // the value's size out. False at the end; failures raise 0xC12E000F.
  bool EnumStringValue(uint32_t* index, char16_t* name, uint32_t nameLength, void* data, uint32_t* dataLength);
  // The subkey at index; false at the end. Failures raise 0xC12E000F.
  bool EnumKey(uint32_t index, char16_t* name, uint32_t* nameLength);
  // The number of subkeys. Failures raise 0xC12E0033.
  int GetSubKeyCount();

  // Opens root\subkey (as Open), reads a string value (as QueryValue) and
  // closes the key.
  static void ReadString(HKEY root, const char16_t* subkey, const char16_t* name, char16_t* buffer,
                         int characters);
  // Deletes root\key with everything below it, in one transaction. Opening
  // it failed: 0xC12E0008; deleting failed: 0xC12E0009.
  static void DeleteKey(HKEY root, const char16_t* key);

  // Writes "CRegistry::CLSIDFromProgID\r\n" and reads the class of a ProgID
  // from HKEY_CLASSES_ROOT\progId\CLSID. Failures raise the HRESULT as the
  // code, without parameter: kClassNotRegistered when the ProgID or its
  // class is not registered, kInvalidClassString for a malformed ProgID or
  // class text, fromWin32(error) for a failing registry.
  static void CLSIDFromProgID(const char16_t* progId, kvx::platform::Guid* clsid);
  // The braced text of clsid, at most `characters` characters including the
  // terminator (always written). characters above 40, or below 1:
  // 0xC12E0006 without parameter.
  static void CLSIDToString(const kvx::platform::Guid& clsid, char16_t* text, int characters);

  HKEY key() const { return key_; }
  bool isOpen() const { return open_; }

private:
  void keep(HKEY key);

  HKEY key_ = nullptr;
  bool open_ = false;
};
