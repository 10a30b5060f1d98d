// KVXLogException: the step a library runs when it catches a failure at its
// boundary. It logs the failure as an event (code, first parameter, 0) with
// KVXLogEvent, writes two lines with the code and the local time to the debug
// output, stores the code in *codeOut for the handler to return, and returns
// 1 ("handle it").
//
// Compiled into each library that uses it (from kvxcommon) and not exported.
#pragma once

#include <cstdint>

#include "kvx/platform/status_exception.h"

uint32_t KVXLogException(const kvx::StatusException& exception, uint32_t* codeOut);
