// The device registry: keys holding named, typed values, shared by every
// thread and process of the device instance.
//
// Storage. One SQLite database, registry.db in the device instance (owner-only
// file, write-ahead log, 30 s busy timeout). Every call is one short
// transaction of its own: reads see one consistent state, writes take the
// write lock up front (BEGIN IMMEDIATE), so two writers never deadlock on a
// lock upgrade. A RegistryTransaction makes many calls of one thread a single
// all-or-nothing transaction.
//
// Connections. Each thread opens its own connection on its first call and
// keeps it, with its prepared statements, until it ends. A connection is
// never shared, so no call waits for another thread of the same process
// except on the database's own write lock. A child process made by fork()
// leaves the connection it inherited alone and opens its own.
//
// Handles. An HKEY is a process-wide handle: any thread may use or close a
// handle another thread opened. Handles are never reused within a process, so
// a closed handle reports kInvalidHandle (6) rather than reaching another key.
// A handle to a key that is deleted (by anyone) reports kKeyDeleted (1018).
// The predefined roots need no opening and ignore closing.
//
// Roots. HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are the two stored trees;
// HKEY_CLASSES_ROOT is the key HKEY_LOCAL_MACHINE\Software\Classes. The roots,
// HKEY_LOCAL_MACHINE\Software and HKEY_LOCAL_MACHINE\Software\Classes always
// exist: deleting one of them is refused with kAccessDenied (5), and deleting
// a branch that holds them removes everything else in it.
//
// Names. Key paths use '\' between key names; one leading and one trailing
// '\' are ignored, an empty name inside the path is kInvalidParameter (87). A
// key name has at most 255 characters, a value name at most 16383. A key is
// at most 512 levels below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER (a key of
// HKEY_CLASSES_ROOT is two levels deeper than its path there): creating a
// deeper one is kInvalidParameter, so that no program has to be ready for
// keys of any depth. The empty
// (or null) value name is the key's unnamed value. Names compare without
// regard to case and keep the case they were created with: two names are the
// same when foldRegistryName() gives the same text. The folding is the simple
// one-to-one Unicode uppercase mapping (Unicode 14) for U+0000-U+052F (Latin,
// Latin-1, Latin Extended-A/B, IPA, Greek, Cyrillic), U+1E00-U+1EFF,
// U+2C60-U+2C7F and U+A720-U+A7FF; every other character is compared as it
// is. It is built in, so the process locale never changes which names match.
//
// Values. Data is stored as the bytes given, with the size given, whatever
// the type; a query returns exactly those bytes. By convention strings
// (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are UTF-16LE with the terminator
// counted in the size, and REG_DWORD is 4 little-endian bytes.
//
// Order. Subkeys and values enumerate in creation order; overwriting a value
// keeps its place. Index-based enumeration is stable while nothing is added
// or deleted.
//
// Sizes. Buffers are described by in/out sizes as in the original API:
// characters for names (in: room including the terminator; out: characters
// written, without it), bytes for data. A null data buffer with a size pointer
// asks for the size. A buffer that is too small gives kMoreData (234) with the
// needed size reported (name: characters without the terminator; data: bytes)
// and nothing copied.
//
// Every function returns a system error number of platform_error.h: 0 on
// success, kFileNotFound (2) for a missing key or value, kInvalidHandle (6),
// kInvalidParameter (87), kMoreData (234), kNoMoreItems (259), kKeyDeleted
// (1018), kAccessDenied (5); storage failures give kBusy (170, the write lock
// stayed taken past the timeout), kDiskFull (112), kBadDatabase (1009),
// kCantOpen (1011), kCantRead (1012), kCantWrite (1013) or kGenFailure (31).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kvx/platform/export.h"

namespace kvx::platform {

struct RegistryKeyHandle;  // never defined: handles are opaque numbers
using HKEY = RegistryKeyHandle*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002u});

// Value types. Other numbers are stored and returned as given.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_DWORD_BIG_ENDIAN = 5;
inline constexpr uint32_t REG_LINK = 6;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

// Dispositions reported by regCreateKey.
inline constexpr uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxKeyDepth = 512;
inline constexpr size_t kMaxValueNameLength = 16383;

// Opens parent\subkey. A null or empty subkey opens a new handle to parent.
[[nodiscard]] KVX_EXPORT uint32_t regOpenKey(HKEY parent, const char16_t* subkey, HKEY* result);

// Opens parent\subkey, creating every missing key of the path. disposition
// (optional) tells whether the last key was created or already existed.
[[nodiscard]] KVX_EXPORT uint32_t regCreateKey(HKEY parent, const char16_t* subkey, HKEY* result,
                                 uint32_t* disposition = nullptr);

KVX_EXPORT uint32_t regCloseKey(HKEY key);

// Reads a value. type, data and size are each optional, but data needs size.
[[nodiscard]] KVX_EXPORT uint32_t regQueryValue(HKEY key, const char16_t* name, uint32_t* type, void* data, uint32_t* size);

// Creates or overwrites a value with `size` bytes of `data` (null only when
// size is 0). Data larger than the database holds (2 GiB, or less where its
// length limit is lower) is refused with 87, and nothing is written.
[[nodiscard]] KVX_EXPORT uint32_t regSetValue(HKEY key, const char16_t* name, uint32_t type, const void* data, uint32_t size);

[[nodiscard]] KVX_EXPORT uint32_t regDeleteValue(HKEY key, const char16_t* name);

// The subkey at `index` in creation order; kNoMoreItems past the end.
[[nodiscard]] KVX_EXPORT uint32_t regEnumKey(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength);

// The value at `index` in creation order; kNoMoreItems past the end. Every
// output is optional. On kMoreData, type is still reported.
[[nodiscard]] KVX_EXPORT uint32_t regEnumValue(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* type,
                                 void* data, uint32_t* size);

struct RegKeyInfo {
  uint32_t subKeyCount = 0;
  uint32_t maxSubKeyLength = 0;     // characters, without the terminator
  uint32_t valueCount = 0;
  uint32_t maxValueNameLength = 0;  // characters, without the terminator
  uint32_t maxValueLength = 0;      // bytes
};
[[nodiscard]] KVX_EXPORT uint32_t regQueryInfoKey(HKEY key, RegKeyInfo* info);

// Deletes parent\subkey (an empty subkey: parent itself) and its values.
// A key that still has subkeys is refused with kAccessDenied, as in the
// original API; regDeleteTree removes a whole branch.
[[nodiscard]] KVX_EXPORT uint32_t regDeleteKey(HKEY parent, const char16_t* subkey);

// Deletes parent\subkey with everything below it. A null or empty subkey
// deletes everything below parent but keeps parent itself.
[[nodiscard]] KVX_EXPORT uint32_t regDeleteTree(HKEY parent, const char16_t* subkey);

// Every call is already durable when it returns; kept for the API's shape.
[[nodiscard]] KVX_EXPORT uint32_t regFlushKey(HKEY key);

// The form under which names are compared (see "Names" above).
KVX_EXPORT std::u16string foldRegistryName(std::u16string_view name);

// Makes the registry calls of the current thread one transaction until
// commit() or the end of the scope (which rolls back). The outermost scope
// takes the write lock at once; nested scopes are savepoints inside it. A
// failed call inside the scope undoes only its own changes and leaves the
// transaction usable. Other threads and processes keep reading the state
// before the transaction and wait for it to end before writing, so keep
// scopes short. Use and end the object on the thread that made it.
class KVX_EXPORT RegistryTransaction {
public:
  RegistryTransaction();
  ~RegistryTransaction();
  RegistryTransaction(const RegistryTransaction&) = delete;
  RegistryTransaction& operator=(const RegistryTransaction&) = delete;

  // 0 when the transaction began; otherwise why not (then commit() returns
  // the same number and the calls made meanwhile were not grouped).
  uint32_t status() const { return status_; }
  [[nodiscard]] uint32_t commit();
  void rollback();

private:
  uint32_t status_;
  bool active_;
  uint32_t depth_;
};

}  // namespace kvx::platform
