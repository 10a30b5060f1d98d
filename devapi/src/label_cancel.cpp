#include "label_cancel.h"

namespace kvx::devapi {

void cancelLabelRead(ConnectionRecord& record) {
  if (!record.reader) return;
  // What the engine says it flushed and released is of no use here.
  [[maybe_unused]] com::HRESULT ignored = record.reader->CancelRead(com::VARIANT_FALSE, nullptr, nullptr);
}

}  // namespace kvx::devapi
