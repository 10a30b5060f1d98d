/*
 * Decides the fate of each event while a trace is armed, triggered or stopped, and converts the
 * count of events still allowed when the mode changes in between. traceStage moves the status
 * forward; resetTracePoint leads back to armed, as do new criteria and mode 0. Status, countdown,
 * mode and criteria are read and written one field at a time, so a whole decision holds together
 * only under the caller's lock.
 */
#include "trace_point.h"

#include <algorithm>

#include "kvx/platform/shared_field.h"

namespace kvx::evlog {

using platform::loadField;
using platform::storeField;

namespace {

uint16_t capacityOf(FilterBlock& block) { return loadField(block.capacity); }

// Wraps modulo 65536: a difference of -1 becomes 65535, which the callers' std::min then caps at a
// count that fits the ring.
uint16_t low16(int32_t value) { return static_cast<uint16_t>(value); }

void setCountdown(FilterBlock& block, int32_t value) { storeField(block.traceCountdown, value); }
void setStatus(FilterBlock& block, uint32_t value) { storeField(block.traceStatus, value); }

// Mode 1 keeps the trigger in the middle of the frozen ring, mode 2 at the
// end, mode 3 at the start.
void setCountdownForMode(FilterBlock& block, uint32_t mode) {
  const int32_t n = capacityOf(block);
  switch (mode) {
    case kTraceMiddle: setCountdown(block, n / 2); break;
    case kTraceEnd: setCountdown(block, 0); break;
    case kTraceStart: setCountdown(block, n - 1); break;
    default: break;
  }
}

// A trace running under `oldMode` goes on under the middle mode.
void continueInTheMiddle(FilterBlock& block, uint32_t oldMode) {
  const int32_t n = capacityOf(block);
  if (oldMode == kTraceEnd) {
    // What a middle trace has left once its trigger is stored: with N = 10, 5 less 1 gives 4.
    setCountdown(block, n / 2 - 1);
  } else if (oldMode == kTraceStart) {
    // Events stored since the trigger, the trigger included.
    const int32_t used = std::min<int32_t>(low16(n - low16(loadField(block.traceCountdown))), n);
    if (used > n / 2) {
      setCountdown(block, -1);
      setStatus(block, kTraceStopped);
    } else {
      setCountdown(block, n / 2 - used);
    }
  }
}

// A trace running under `oldMode` goes on under the start mode.
void continueAtTheStart(FilterBlock& block, uint32_t oldMode) {
  const int32_t n = capacityOf(block);
  if (oldMode == kTraceEnd) {
    setCountdown(block, n - 1);
  } else if (oldMode == kTraceMiddle) {
    // With N = 10 and just the trigger stored, the countdown is 4, so taken is 5 - 4 = 1 and 8 are
    // left, the same as after the trigger of a start trace.
    const int32_t taken = std::min<int32_t>(low16(n / 2 - low16(loadField(block.traceCountdown))), n / 2);
    setCountdown(block, n - taken - 1);
  }
}

}  // namespace

bool traceStage(FilterBlock& block, uint32_t code, bool passes) {
  if (loadField(block.traceMode) == kTraceOff) return passes;
  uint32_t status = loadField(block.traceStatus);
  if (status == kTraceArmed) {
    const uint32_t criteria = loadField(block.traceCriteria);
    if (criteria != code && criteria != code >> 30) return passes;
    // Execution goes on into the triggered branch, so the trigger uses up one count itself: in
    // mode 2 it takes 0 to -1 and the next event stops the log.
    setStatus(block, kTraceTriggered);
    status = kTraceTriggered;
    passes = true;
  }
  if (status == kTraceTriggered) {
    const int32_t countdown = loadField(block.traceCountdown);
    if (countdown < 0) {
      setStatus(block, kTraceStopped);
      return false;
    }
    if (passes) setCountdown(block, countdown - 1);
    return passes;
  }
  if (status == kTraceStopped) return false;
  return passes;  // a status this log never writes: the filter decides
}

void resetTracePoint(FilterBlock& block) {
  setCountdownForMode(block, loadField(block.traceMode));
  setStatus(block, kTraceArmed);
}

void setTracePointCriteria(FilterBlock& block, uint32_t criteria, uint32_t mode) {
  if (criteria != loadField(block.traceCriteria)) {
    storeField(block.traceCriteria, criteria);
    resetTracePoint(block);  // still under the old mode
  }
  const uint32_t oldMode = loadField(block.traceMode);
  storeField(block.traceMode, mode);

  // Read after the possible re-arm, so new criteria lead to the armed branches below, while
  // unchanged criteria let a running trace be adjusted.
  const uint32_t status = loadField(block.traceStatus);
  switch (mode) {
    case kTraceOff: setStatus(block, kTraceArmed); break;
    case kTraceMiddle:
      if (status == kTraceArmed) setCountdownForMode(block, mode);
      else if (status == kTraceTriggered) continueInTheMiddle(block, oldMode);
      break;
    case kTraceEnd:
      if (status == kTraceArmed) {
        setCountdownForMode(block, mode);
      } else if (status == kTraceTriggered) {
        setCountdown(block, -1);
        setStatus(block, kTraceStopped);
      }
      break;
    case kTraceStart:
      if (status == kTraceArmed) setCountdownForMode(block, mode);
      else if (status == kTraceTriggered) continueAtTheStart(block, oldMode);
      break;
    default: break;
  }
}

}  // namespace kvx::evlog
