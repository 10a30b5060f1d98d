// Moving .reg content into and out of the device registry.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kvx/platform/registry.h"
#include "kvx/regfile/reg_file.h"

namespace kvx::regfile {

platform::HKEY rootKey(Root root);

// Text for a registry error number, for messages to people.
std::string describeRegistryError(uint32_t error);

struct ApplyError {
  int line = 0;  // of the section or value that failed; 0 when nothing began
  std::string message;
};

// Carries out the file in one registry transaction: sections create their
// keys, [-KEY] removes a branch (a missing one is fine), values are set, and
// "name"=- removes a value (a missing one is fine). On any failure nothing of
// the file is kept.
std::optional<ApplyError> applyRegFile(const RegFile& file);

// Receives each section an export reads. The section is reused for the next
// key: it is valid only during the call.
using SectionHandler = std::function<void(const KeySection& section)>;

// Reads the branch at `key` (the whole registry, HKEY_LOCAL_MACHINE then
// HKEY_CURRENT_USER, when none is given) and hands each key on as a section
// as soon as it is read: a key before its subkeys, subkeys in enumeration
// order. Read in one transaction, so what is handed on is one consistent
// state. The walk keeps only the keys from the top down to the one it reads,
// so its memory grows with the depth of the branch, never with its size.
// Returns a message when a key cannot be read (what was handed on before
// stands).
std::optional<std::string> exportRegistry(const std::optional<KeyPath>& key, const SectionHandler& handle);

}  // namespace kvx::regfile
