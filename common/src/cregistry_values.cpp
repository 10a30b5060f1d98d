// CRegistry: writing, reading and enumerating values of the kept key.
#include "kvx/cregistry.h"
#include "kvx/platform/event_sink.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/text.h"
#include "kvx/status_codes.h"

using namespace kvx::platform;
namespace codes = kvx::status::registry;

namespace {

// A setter's failure: the debug line, then a raise or, when quiet, an event.
void setFailed(const char* line, uint32_t error, bool quiet) {
  debugOutput(line);
  if (quiet)
    kvx::platform::logEvent(codes::kSetValueFailed, error, 0);
  else
    kvx::raise(codes::kSetValueFailed, true, error);
}

bool isStringType(uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Reads a string value into buffer and makes sure it ends inside it. Returns
// the registry error; *type gets the stored type. A value of another type
// is not a string that was read: its bytes are wiped to an empty string and
// the read fails with kUnsupportedType, the error the registry API gives when
// a read restricted to some types meets a value of another.
uint32_t readString(HKEY key, const char16_t* name, char16_t* buffer, int characters, uint32_t* type) {
  uint32_t capacity = characters > 0 ? static_cast<uint32_t>(characters) : 0;
  uint32_t size = capacity * sizeof(char16_t);
  *type = REG_NONE;
  uint32_t error = regQueryValue(key, name, type, buffer, &size);
  if (error != error::kSuccess) return error;
  if (!isStringType(*type)) {
    if (capacity > 0) buffer[0] = u'\0';
    return error::kUnsupportedType;
  }
  // A stored string need not carry its terminator; one that fills the whole
  // buffer without it would be read past the end by the caller.
  uint32_t stored = size / sizeof(char16_t);
  if (stored > 0 && buffer[stored - 1] == u'\0') return error::kSuccess;
  if (stored >= capacity) return error::kMoreData;
  buffer[stored] = u'\0';
  return error::kSuccess;
}

}  // namespace

void CRegistry::SetValue(const char16_t* name, const char16_t* text, bool quiet) {
  if (!text) text = u"";
  uint32_t size = static_cast<uint32_t>((utf16Length(text) + 1) * sizeof(char16_t));
  uint32_t error = regSetValue(key_, name, REG_SZ, text, size);
  if (error != error::kSuccess) setFailed("CRegistry::SetValue (string type) Error\n", error, quiet);
}

void CRegistry::SetValue(const char16_t* name, uint32_t value, bool quiet) {
  uint32_t error = regSetValue(key_, name, REG_DWORD, &value, sizeof value);
  if (error != error::kSuccess) setFailed("CRegistry::SetValue (integer type) Error\n", error, quiet);
}

void CRegistry::SetValue(const char16_t* name, uint32_t type, const void* data, uint32_t size, bool quiet) {
  uint32_t error = regSetValue(key_, name, type, data, size);
  if (error != error::kSuccess) setFailed("CRegistry::SetValue (Generic type) Error\n", error, quiet);
}

void CRegistry::QueryValue(const char16_t* name, char16_t* buffer, int characters) {
  uint32_t type = REG_NONE;
  uint32_t error = readString(key_, name, buffer, characters, &type);
  if (error == error::kUnsupportedType) {
    kvx::raise(codes::kWrongValueType, true, type);
    return;
  }
  if (error != error::kSuccess) kvx::raise(codes::kQueryValueFailed, true, error);
}

uint32_t CRegistry::QueryValue(const char16_t* name, char16_t* buffer, int characters, bool* found) {
  uint32_t type = REG_NONE;
  uint32_t error = readString(key_, name, buffer, characters, &type);
  if (found) *found = error == error::kSuccess;
  return error;
}

void CRegistry::QueryValue(const char16_t* name, uint32_t* value, bool* found) {
  uint32_t size = sizeof *value;
  uint32_t type = REG_NONE;
  uint32_t error = regQueryValue(key_, name, &type, value, &size);
  if (found) *found = error == error::kSuccess;
  if (error == error::kSuccess || error == error::kFileNotFound) return;
  debugOutput("CRegistry::QueryValue with 3 parameters Error\n");
  kvx::raise(codes::kQueryValueFailed, true, error);
}

void CRegistry::QueryValue(const char16_t* name, uint32_t* value) {
  uint32_t read = 0;
  uint32_t size = sizeof read;
  uint32_t type = REG_NONE;
  uint32_t error = regQueryValue(key_, name, &type, &read, &size);
  if (error != error::kSuccess) {
    kvx::raise(codes::kQueryValueFailed, true, error);
    return;
  }
  if (type != REG_DWORD) {
    kvx::raise(codes::kWrongValueType, true, type);
    return;
  }
  *value = read;
}

uint32_t CRegistry::QueryValue(const char16_t* name, uint32_t* type, void* data, uint32_t* size, bool raise) {
  uint32_t error = regQueryValue(key_, name, type, data, size);
  if (error == error::kSuccess) return 0;
  debugOutput("CRegistry::QueryValue (Generic type) Error\n");
  if (raise)
    kvx::raise(codes::kQueryValueFailed, true, error);
  else
    kvx::platform::logEvent(codes::kQueryValueFailed, error, 0);
  return codes::kQueryValueFailed;
}

uint32_t CRegistry::EnumValue(uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* type, void* data,
                              uint32_t* dataLength, bool quiet) {
  uint32_t error = regEnumValue(key_, index, name, nameLength, type, data, dataLength);
  if (error == error::kSuccess || error == error::kNoMoreItems || quiet) return error;
  debugOutput("CRegistry::EnumValue Error\n");
  kvx::raise(codes::kQueryValueFailed, true, error);
  return error;
}

bool CRegistry::EnumStringValue(uint32_t* index, char16_t* name, uint32_t nameLength, void* data,
                                uint32_t* dataLength) {
  const uint32_t capacity = *dataLength;
  for (;; ++*index) {
    // Each try starts from the caller's sizes, not what the last one left.
    uint32_t length = nameLength;
    uint32_t size = capacity;
    uint32_t type = REG_NONE;
    uint32_t error = regEnumValue(key_, *index, name, &length, &type, data, &size);
    if (error == error::kNoMoreItems) return false;
    bool wanted = isStringType(type) || type == REG_MULTI_SZ;
    // A value of another type is skipped even when it would not fit.
    if (!wanted && (error == error::kSuccess || error == error::kMoreData)) continue;
    if (error != error::kSuccess) {
      kvx::raise(codes::kEnumerationFailed, true, error);
      return false;
    }
    *dataLength = size;
    return true;
  }
}
