// One receive of each kind of connection, run on its receive thread. Each
// produces one outcome from the device (or from what is already buffered)
// and leaves a message in the record's data field.
#pragma once

#include "connection_record.h"
#include "receive_outcome.h"

namespace kvx::devapi {

// A label from the reader engine, wrapped in the wedge preamble and
// postamble of the connection's device.
ReceiveOutcome receiveFromLabel(ConnectionRecord& record);
ReceiveOutcome receiveFromSerial(ConnectionRecord& record);
// IRDA and TCPIP connections receive alike.
ReceiveOutcome receiveFromSocket(ConnectionRecord& record);

}  // namespace kvx::devapi
