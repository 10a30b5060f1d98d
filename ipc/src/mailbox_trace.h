// The mailbox's debug lines and raises.
//
// Lines of an operation read "kvx_LocalMailbox::<operation>" followed by a
// tail that begins with " - " (none for the line that starts the
// operation), then a line feed. Text is only put together when something
// receives the debug output.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kvx::ipc {

// "kvx_LocalMailbox::<operation><tail>\n"
void traceStep(std::string_view operation, std::string_view tail = {});

// Writes the step's line, then raises `code` (non-continuable) with the
// platform error number when one is given.
[[noreturn]] void failStep(std::string_view operation, std::string_view tail, uint32_t code,
                           std::optional<uint32_t> error = std::nullopt);

}  // namespace kvx::ipc
