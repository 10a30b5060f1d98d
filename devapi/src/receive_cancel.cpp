/*
 * Maps the mask to connection records and ends each one's pending receive by the means its kind
 * offers.
 */
#include "receive_cancel.h"

#include "connection_table.h"
#include "kvx/devapi.h"
#include "label_cancel.h"
#include "wake_up_socket.h"

namespace kvx::devapi {

void cancelReceives(uint32_t connIds) {
  if (connIds == 0) return;
  for (const ConnectionPtr& record : connectionTable().select(connIds)) {
    switch (record->kind()) {
      case kOriginLabel:
        // exchange clears the flag and tells whether a read was pending, so two cancels can't both
        // end it.
        if (record->readInProgress.exchange(false)) cancelLabelRead(*record);
        break;
      case kOriginSerial: record->readInProgress.store(false); break;
      case kOriginIrda:
      case kOriginTcpip:
        if (const uint16_t port = record->wakePort.load()) sendCancelRequest(port);
        break;
      default: break;
    }
  }
}

}  // namespace kvx::devapi
