/*
 * Offers two ways to learn of a termination signal: a flag that a handler sets and callers poll,
 * or signals that are blocked and then waited for. For the second, holdTerminationSignals must run
 * before awaitTermination, and before other threads start, because new threads inherit the mask.
 */
#include "kvx/platform/termination_request.h"

#include <atomic>
#include <csignal>

namespace kvx::platform {

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void onTermination(int) { requested.store(true); }

}  // namespace

void watchForTermination() {
  struct sigaction action {};
  action.sa_handler = onTermination;
  sigemptyset(&action.sa_mask);
  for (int which : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(which, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

bool terminationRequested() { return requested.load(); }

namespace {

sigset_t terminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

}  // namespace

void holdTerminationSignals() {
  const sigset_t signals = terminationSignals();
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// sigwait takes the blocked signal itself, so onTermination does not run for it and the flag stays
// as it was.
void awaitTermination() {
  const sigset_t signals = terminationSignals();
  int which = 0;
  while (::sigwait(&signals, &which) != 0) {
  }
}

}  // namespace kvx::platform
