// Handing a receive's result to whoever armed it: the notification window
// by the input message when the record has one, else the synchronous
// hand-over.
#pragma once

#include "connection_table.h"
#include "receive_outcome.h"

namespace kvx::devapi {

void deliverResult(const ConnectionPtr& record, const ReceiveOutcome& outcome);

}  // namespace kvx::devapi
