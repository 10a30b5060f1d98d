/*
 * Registers, finds and removes the process's window classes in one table, keyed by lower-cased
 * name and used only under its mutex. Lookups hand out shared ownership, so a record stays valid
 * for its holders after it leaves the table. Each record counts its windows, and a class cannot be
 * removed while that count is above zero.
 */
#include "window_class.h"

#include <unordered_map>

#include "kvx/platform/case_mapping.h"
#include "kvx/platform/platform_error.h"

namespace kvx::platform {

namespace detail {

namespace {

struct ClassTable {
  std::mutex mutex;
  std::unordered_map<std::u16string, std::shared_ptr<WindowClassRecord>> byFoldedName;
  ATOM nextAtom = 0xC000;  // where the original numbered registered classes
};

ClassTable& classTable() {
  // Never freed, so code that still runs during process exit can use it.
  static auto* instance = new ClassTable;
  return *instance;
}

std::u16string folded(std::u16string_view name) {
  std::u16string result(name);
  // Folds one UTF-16 unit at a time, so the length never changes. "Button" and "BUTTON" share the
  // key "button".
  for (char16_t& unit : result) unit = toLowerCase(unit);
  return result;
}

}  // namespace

std::shared_ptr<WindowClassRecord> findWindowClass(std::u16string_view name) {
  ClassTable& t = classTable();
  std::lock_guard lock(t.mutex);
  auto found = t.byFoldedName.find(folded(name));
  return found == t.byFoldedName.end() ? nullptr : found->second;
}

}  // namespace detail

ATOM registerClass(const WNDCLASS& windowClass, uint32_t* error) {
  if (windowClass.lpfnWndProc == nullptr || windowClass.lpszClassName.empty()) {
    if (error) *error = error::kInvalidParameter;
    return 0;
  }
  detail::ClassTable& t = detail::classTable();
  std::lock_guard lock(t.mutex);
  // One lookup both tests for a duplicate and reserves the slot, which is filled below under the
  // same lock.
  auto [slot, added] = t.byFoldedName.try_emplace(detail::folded(windowClass.lpszClassName));
  if (!added) {
    if (error) *error = error::kClassAlreadyExists;
    return 0;
  }
  auto record = std::make_shared<detail::WindowClassRecord>();
  record->name = windowClass.lpszClassName;
  record->procedure = windowClass.lpfnWndProc;
  record->style = windowClass.style;
  record->atom = t.nextAtom++;
  // Restarting on a wrap to 0 keeps 0 free to mean failure.
  if (t.nextAtom == 0) t.nextAtom = 0xC000;
  slot->second = std::move(record);
  return slot->second->atom;
}

bool unregisterClass(std::u16string_view className, uint32_t* error) {
  detail::ClassTable& t = detail::classTable();
  std::lock_guard lock(t.mutex);
  auto found = t.byFoldedName.find(detail::folded(className));
  if (found == t.byFoldedName.end()) {
    if (error) *error = error::kClassDoesNotExist;
    return false;
  }
  if (found->second->windowCount.load() != 0) {
    if (error) *error = error::kClassHasWindows;
    return false;
  }
  t.byFoldedName.erase(found);
  return true;
}

}  // namespace kvx::platform
