// One sub-agent's side of the bridge: its name (and mailbox), its stream to
// the agent, and what has arrived from the agent but is not yet a whole PDU.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kvx/platform/unix_stream.h"
#include "pdu_stream.h"

namespace kvx::agentx {

class Session {
public:
  Session(std::string name, platform::UnixStream stream) : name_(std::move(name)), stream_(std::move(stream)) {}

  const std::string& name() const { return name_; }
  platform::UnixStream& stream() { return stream_; }

  // Set once the sub-agent sent a PDU: its own mailbox exists from then on,
  // so a failed open means it is gone.
  bool spoke() const { return spoke_.load(); }
  void markSpoke() { spoke_.store(true); }

  // The agent's stream for this sub-agent, cut into PDUs. Touched only by
  // the thread that reads the agent's streams.
  PduStream& fromAgent() { return fromAgent_; }

private:
  std::string name_;
  platform::UnixStream stream_;
  std::atomic<bool> spoke_{false};
  PduStream fromAgent_;
};

}  // namespace kvx::agentx
