#include "registry/handles.h"

#include <pthread.h>

#include <mutex>
#include <unordered_map>

#include "kvx/platform/instance.h"

namespace kvx::platform::registry {

namespace {

struct OpenKey {
  KeyId id;
  uint64_t instanceGeneration;
};

// Handles start well below the predefined roots and step by 4, like the
// pointers they stand for; the range of the roots is skipped.
constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kPredefinedFirst = 0x80000000u;
constexpr uintptr_t kPredefinedLast = 0x800000FFu;

struct HandleTable {
  // Held only for a map lookup. A plain mutex, because a forked child must
  // be able to release the copy its parent's fork handler took.
  std::mutex mutex;
  std::unordered_map<uintptr_t, OpenKey> open;
  uintptr_t next = kFirstHandle;
};

HandleTable& table();

HandleTable* createTable() {
  auto* created = new HandleTable;  // outlives every static destructor
  // A fork while another thread holds the lock would leave the child's copy
  // locked for ever: fork only between uses.
  pthread_atfork([] { table().mutex.lock(); }, [] { table().mutex.unlock(); }, [] { table().mutex.unlock(); });
  return created;
}

HandleTable& table() {
  static HandleTable* instance = createTable();
  return *instance;
}

uintptr_t number(HKEY handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

bool isPredefinedHandle(HKEY handle) {
  return handle == HKEY_LOCAL_MACHINE || handle == HKEY_CURRENT_USER || handle == HKEY_CLASSES_ROOT;
}

HKEY addHandle(KeyId id) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  uintptr_t value = t.next;
  t.next += 4;
  if (t.next >= kPredefinedFirst && t.next <= kPredefinedLast) t.next = kPredefinedLast + 1;
  t.open.emplace(value, OpenKey{id, instanceGeneration()});
  return reinterpret_cast<HKEY>(value);
}

bool keyOfHandle(HKEY handle, KeyId* id) {
  if (handle == HKEY_LOCAL_MACHINE) return *id = kLocalMachineId, true;
  if (handle == HKEY_CURRENT_USER) return *id = kCurrentUserId, true;
  if (handle == HKEY_CLASSES_ROOT) return *id = kClassesId, true;
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  auto found = t.open.find(number(handle));
  if (found == t.open.end() || found->second.instanceGeneration != instanceGeneration()) return false;
  *id = found->second.id;
  return true;
}

bool removeHandle(HKEY handle) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.open.erase(number(handle)) != 0;
}

}  // namespace kvx::platform::registry
