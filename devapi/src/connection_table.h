// The process-wide table of open connections, in order of opening.
//
// Not locked: the exports that change it are called from one application
// thread at a time. Receive threads never touch it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "connection_record.h"

namespace kvx::devapi {

using ConnectionPtr = std::shared_ptr<ConnectionRecord>;

class ConnectionTable {
public:
  inline static constexpr uint32_t kCapacity = 32;

  // Empties the table on the first use after loading or closing all.
  void makeReady();
  void markNotReady() { ready_ = false; }

  bool empty() const { return records_.empty(); }
  // The lowest ID not in use, 0 when all 32 are.
  uint32_t lowestFreeId() const;
  void add(ConnectionPtr record);
  // Takes the connection out of the table and frees its ID.
  ConnectionPtr remove(uint32_t id);
  // Takes every connection out and frees every ID, oldest first.
  std::vector<ConnectionPtr> removeAll();

  // The connections in `mask`, oldest first. A copy, so a walk can close
  // or open connections on the way.
  std::vector<ConnectionPtr> select(uint32_t mask) const;
  // The oldest connection named `name`, or null.
  ConnectionPtr findByName(std::u16string_view name) const;
  // The mask of every connection of `kind`, or whose name is in `names`.
  uint32_t maskOfKind(uint32_t kind) const;
  uint32_t maskOfNames(const std::vector<std::u16string_view>& names) const;

private:
  bool ready_ = false;
  uint32_t usedIds_ = 0;
  std::vector<ConnectionPtr> records_;
};

ConnectionTable& connectionTable();

}  // namespace kvx::devapi
