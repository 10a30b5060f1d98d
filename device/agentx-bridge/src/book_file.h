// The sub-agents' books on disk, so that a bridge started after one that
// died can stand in for it without the sub-agents noticing.
//
// What is kept of each sub-agent (by name) is what replaying needs: each
// session's id as the sub-agent knows it, its Open PDU and the Register PDU
// of each registration the agent accepted, as the sub-agent sent them.
// Agent-side ids, pending requests and counters are not kept: the agent's
// connections ended with the bridge, so none of them means anything to the
// next one.
//
// The file is JSON, replaced whole (write to a temporary, then rename), so
// a reader finds either the old book or the new one:
//   {"sub_agents": [{"name", "sessions": [{"session_id", "open": hex,
//                                           "registrations": [hex..]}]}]}
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "session_book.h"

namespace kvx::agentx {

struct SavedSubAgent {
  std::string name;
  std::vector<BookedSession> sessions;  // agentId 0; registrations read back from their PDUs
};

// The file's text for these books.
std::string bookText(const std::vector<SavedSubAgent>& subAgents);
// Replaces the file with `text`: 0 or the platform's error.
[[nodiscard]] uint32_t writeBookFile(const std::filesystem::path& path, const std::string& text);
// The books in the file; nothing, with the reason, when it is missing or
// cannot be read as a book (a PDU whose registration cannot be read, too).
std::optional<std::vector<SavedSubAgent>> readBookFile(const std::filesystem::path& path, std::string* why);

}  // namespace kvx::agentx
