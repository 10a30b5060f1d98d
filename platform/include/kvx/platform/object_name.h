// Names of the runtime's named kernel objects as files in /dev/shm.
//
// A named section, mutex or event of the device instance is one file in the
// shared-memory directory. Its file name joins the instance tag, so two
// device instances on one machine never share an object, and the kind, so
// sections, mutexes and events each have their own name space. The object's
// own name may be any UTF-16 text, backslashes and all: each 16-bit unit
// outside [A-Za-z0-9_.-] is escaped ("%XX" below 0x100, "^XXXX" above),
// which keeps distinct names distinct and never yields '/'. Names are
// compared exactly (case matters). An escaped name too long for a file name
// keeps a readable prefix followed by '#' and a 128-bit hash of the whole
// name, so every file name fits in NAME_MAX.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kvx/platform/export.h"

namespace kvx::platform {

enum class ObjectKind : char { Section = 's', Mutex = 'm', Event = 'e' };

inline constexpr char kSharedMemoryDirectory[] = "/dev/shm";

// The file name for `name` in the given instance ("kvx.<tag>.<kind>.<name>").
KVX_EXPORT std::string objectFileName(ObjectKind kind, std::u16string_view name, std::string_view instanceTag);
// The same in the current device instance (instanceTag()).
KVX_EXPORT std::string objectFileName(ObjectKind kind, std::u16string_view name);
// kSharedMemoryDirectory / objectFileName(kind, name): where the object lives.
KVX_EXPORT std::filesystem::path objectPath(ObjectKind kind, std::u16string_view name);

}  // namespace kvx::platform
