// The thread's error information as Invoke reports it.
#pragma once

#include "kvx/com/dispatch.h"

namespace kvx::com {

// Drops whatever error information the thread still holds, so that a
// member that fails without publishing any is not reported with a stale
// description from an earlier call.
void forgetThreadErrorInfo();

// Fills *exception for a member that failed with `failure`: the code, and
// the source, description and help the member published on its thread
// (which are taken from the thread).
void fillException(EXCEPINFO* exception, HRESULT failure);

}  // namespace kvx::com
