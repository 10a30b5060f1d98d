// Runs a piece of work in a child process of its own, for work done by a
// library that may abort or crash on some inputs (a third-party decoder
// built with assertions on): the caller survives and learns that it
// failed.
//
// The child is a fork of the caller: it sees the caller's memory as it was
// and hands back only the bytes its body returns. It ends with _exit, so
// none of the caller's exit handlers run twice. Call it from a thread that
// holds no lock the body needs: only the calling thread lives on in the
// child.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kvx/platform/export.h"

namespace kvx::platform {

struct IsolatedResult {
  enum class Outcome {
    Completed,  // `output` holds what the body returned
    Crashed,    // the child ended by `signal` or without handing its output back
    Failed,     // the child could not be started; `error` is the platform error number
  };
  Outcome outcome = Outcome::Failed;
  std::string output;
  int signal = 0;
  uint32_t error = 0;
};

KVX_EXPORT IsolatedResult runIsolated(const std::function<std::string()>& body);

}  // namespace kvx::platform
