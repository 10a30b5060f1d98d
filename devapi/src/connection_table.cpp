/*
 * Keeps the open connections in the order they were added, each under an ID that is a single bit
 * of a 32-bit mask, so one number can name several connections. The bits in use are tracked beside
 * the list, and adding, removing and clearing must change both together.
 */
#include "connection_table.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace kvx::devapi {

ConnectionTable& connectionTable() {
  static ConnectionTable table;
  return table;
}

void ConnectionTable::makeReady() {
  // Later opens stop here, which keeps the existing records.
  if (ready_) return;
  records_.clear();
  usedIds_ = 0;
  ready_ = true;
}

uint32_t ConnectionTable::lowestFreeId() const {
  const uint32_t free = ~usedIds_;
  // Isolates the lowest set bit: with IDs 1 and 4 used, free ends in binary 1010 and the result is
  // 2. Zero means all 32 are taken.
  return free == 0 ? 0 : free & (~free + 1);
}

void ConnectionTable::add(ConnectionPtr record) {
  usedIds_ |= record->id;
  records_.push_back(std::move(record));
}

ConnectionPtr ConnectionTable::remove(uint32_t id) {
  auto found = std::find_if(records_.begin(), records_.end(), [id](const ConnectionPtr& r) { return r->id == id; });
  if (found == records_.end()) return nullptr;
  ConnectionPtr record = std::move(*found);
  records_.erase(found);
  usedIds_ &= ~id;
  return record;
}

std::vector<ConnectionPtr> ConnectionTable::removeAll() {
  usedIds_ = 0;
  return std::exchange(records_, {});
}

std::vector<ConnectionPtr> ConnectionTable::select(uint32_t mask) const {
  std::vector<ConnectionPtr> selected;
  for (const ConnectionPtr& record : records_) {
    // Copied pointers let a caller remove records from the table while walking the result.
    if (record->id & mask) selected.push_back(record);
  }
  return selected;
}

ConnectionPtr ConnectionTable::findByName(std::u16string_view name) const {
  for (const ConnectionPtr& record : records_) {
    if (record->name == name) return record;
  }
  return nullptr;
}

uint32_t ConnectionTable::maskOfKind(uint32_t kind) const {
  uint32_t mask = 0;
  for (const ConnectionPtr& record : records_) {
    if (record->kind() == kind) mask |= record->id;
  }
  return mask;
}

uint32_t ConnectionTable::maskOfNames(const std::vector<std::u16string_view>& names) const {
  uint32_t mask = 0;
  for (const ConnectionPtr& record : records_) {
    // Unlike findByName, this includes every connection sharing a name.
    if (std::find(names.begin(), names.end(), record->name) != names.end()) mask |= record->id;
  }
  return mask;
}

}  // namespace kvx::devapi
