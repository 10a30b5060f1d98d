/*
 * Turns a handle and a path into the key id that the registry calls work on. A call splits the
 * path into names, resolves the handle to a connection and a starting key, then walks or creates
 * one level per name, each step looking up a folded name under the key found before. Nothing here
 * opens a transaction: the caller's scope must span the whole walk, so that no key vanishes
 * between two steps. Results are error codes, with the key id passed out through a pointer.
 */
#include "registry/key_path.h"

#include <string>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/registry.h"
#include "registry/case_fold.h"
#include "registry/handles.h"

namespace kvx::platform::registry {

// The names are views into `path`, which must outlive them. "\A\B\" gives A and B, and a lone "\"
// gives no names, while "A\\B" fails on the empty name in the middle. After a failure *names may
// hold the names read so far.
uint32_t splitKeyPath(const char16_t* path, std::vector<std::u16string_view>* names) {
  names->clear();
  if (!path) return error::kSuccess;
  std::u16string_view rest(path);
  if (!rest.empty() && rest.front() == u'\\') rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == u'\\') rest.remove_suffix(1);
  if (rest.empty()) return error::kSuccess;
  while (true) {
    size_t separator = rest.find(u'\\');
    // Without a further separator this is npos, and substr then takes all that is left.
    std::u16string_view name = rest.substr(0, separator);
    if (name.empty() || name.size() > kMaxKeyNameLength) return error::kInvalidParameter;
    names->push_back(name);
    if (separator == std::u16string_view::npos) return error::kSuccess;
    rest.remove_prefix(separator + 1);
  }
}

uint32_t checkKeyExists(Connection& connection, KeyId key) {
  Statement exists(connection, Sql::KeyExists);
  if (!exists.valid()) return error::kGenFailure;
  exists.bind(1, key);
  int rc = exists.step();
  if (rc == SQLITE_ROW) return error::kSuccess;
  if (rc == SQLITE_DONE) return error::kKeyDeleted;
  return errorFromSqlite(rc, false);
}

namespace {

// Looks up one child; *child is 0 when there is none.
uint32_t findChild(Connection& connection, KeyId parent, std::u16string_view folded, KeyId* child) {
  Statement find(connection, Sql::FindChild);
  if (!find.valid()) return error::kGenFailure;
  find.bind(1, parent);
  find.bindText(2, folded);
  int rc = find.step();
  *child = 0;
  if (rc == SQLITE_ROW) *child = find.columnInt(0);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? error::kSuccess : errorFromSqlite(rc, false);
}

// Stores the name twice: as the caller wrote it, and folded, which is the form findChild is given.
// Both must come from the same name, or the new key could not be found again.
uint32_t insertChild(Connection& connection, KeyId parent, std::u16string_view name, std::u16string_view folded,
                     KeyId* child) {
  Statement insert(connection, Sql::InsertKey);
  if (!insert.valid()) return error::kGenFailure;
  insert.bind(1, parent);
  insert.bindText(2, name);
  insert.bindText(3, folded);
  int rc = insert.step();
  if (rc != SQLITE_DONE) return errorFromSqlite(rc, true);
  *child = sqlite3_last_insert_rowid(connection.db());
  return error::kSuccess;
}

// kInvalidParameter when `added` keys below `start` would be deeper than
// kMaxKeyDepth.
uint32_t checkRoomBelow(Connection& connection, KeyId start, size_t added) {
  // Refused before any query; this also keeps the sum below from overflowing.
  if (added > kMaxKeyDepth) return error::kInvalidParameter;
  Statement depth(connection, Sql::KeyDepth);
  if (!depth.valid()) return error::kGenFailure;
  depth.bind(1, start);
  depth.bind(2, static_cast<int64_t>(kMaxKeyDepth));
  int rc = depth.step();
  if (rc != SQLITE_ROW) return errorFromSqlite(rc, false);
  // Reaching the limit exactly is allowed. From a start two levels above it, two names fit and
  // three do not.
  return static_cast<size_t>(depth.columnInt(0)) + added > kMaxKeyDepth ? error::kInvalidParameter
                                                                         : error::kSuccess;
}

}  // namespace

// *result is set only on success. An empty path still checks that the starting key exists, because
// a handle can outlive its key.
uint32_t walkKeyPath(Connection& connection, KeyId start, const std::vector<std::u16string_view>& names,
                     KeyId* result) {
  if (names.empty()) {
    *result = start;
    return checkKeyExists(connection, start);
  }
  std::u16string folded;
  KeyId at = start;
  for (size_t i = 0; i < names.size(); ++i) {
    foldRegistryNameInto(names[i], folded);
    KeyId child = 0;
    if (uint32_t failure = findChild(connection, at, folded, &child)) return failure;
    if (child == 0) {
      // Only the starting key can have vanished: the others were just found
      // in the same snapshot.
      if (i == 0) {
        uint32_t exists = checkKeyExists(connection, start);
        if (exists != error::kSuccess) return exists;
      }
      return error::kFileNotFound;
    }
    at = child;
  }
  *result = at;
  return error::kSuccess;
}

// The start is checked first, so that no child is inserted below a key that is gone. A failure
// part of the way leaves the keys made so far to the caller's scope to undo.
uint32_t createKeyPath(Connection& connection, KeyId start, const std::vector<std::u16string_view>& names,
                       KeyId* result, bool* created) {
  if (uint32_t exists = checkKeyExists(connection, start)) return exists;
  std::u16string folded;
  KeyId at = start;
  *created = false;
  // The depth is looked up only when a key is to be made, so opening keys
  // that exist costs nothing more.
  bool roomChecked = false;
  for (std::u16string_view name : names) {
    foldRegistryNameInto(name, folded);
    KeyId child = 0;
    if (uint32_t failure = findChild(connection, at, folded, &child)) return failure;
    *created = child == 0;
    if (child == 0 && !roomChecked) {
      // Counts all names, not just the missing ones, since the depth is measured from `start`:
      // three names below depth 2 end at depth 5 however many exist already. Done before the first
      // insert, so a refusal leaves nothing made.
      if (uint32_t failure = checkRoomBelow(connection, start, names.size())) return failure;
      roomChecked = true;
    }
    if (child == 0)
      if (uint32_t failure = insertChild(connection, at, name, folded, &child)) return failure;
    at = child;
  }
  *result = at;
  return error::kSuccess;
}

// Callers must test `error` before using `connection`, which stays null for an unknown handle.
// Success does not mean that the key still exists in the database.
CallTarget targetOf(HKEY handle) {
  CallTarget target;
  if (!keyOfHandle(handle, &target.key)) {
    target.error = error::kInvalidHandle;
    return target;
  }
  target.connection = Connection::current(&target.error);
  return target;
}

}  // namespace kvx::platform::registry
