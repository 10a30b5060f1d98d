/*
 * Stores a channel's kind, local flag and name, refusing a bad name with a debug line first and
 * the raise second.
 */
#include "kvx/ipc/ipc.h"

#include <algorithm>
#include <cstring>

#include "kvx/ipc/mailbox_codes.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"

namespace {

[[noreturn]] void refuseName(const char* line, uint32_t code) {
  kvx::platform::debugOutput(line);
  kvx::raiseFatal(code);
}

}  // namespace

kvx_IPC::kvx_IPC(const char* name, Type type, bool local) : type_(type), local_(local), name_{} {
  if (!name) refuseName("kvx_IPC::kvx_IPC - invalid pointer - name.\n", kvx::status::mailbox::kInvalidPointer);
  // strnlen: the caller's text need not be terminated within reach.
  size_t length = ::strnlen(name, kNameFieldSize);
  if (length >= static_cast<size_t>(kNameFieldSize))
    refuseName("kvx_IPC::kvx_IPC - name is too big.\n", kvx::status::mailbox::kTooBig);
  // name_ starts zeroed and at most 126 of its 128 bytes are filled, so it stays terminated; a
  // 127-character name passes the check above and loses its last character.
  std::memcpy(name_, name, std::min<size_t>(length, kMaxStoredNameLength));
}

kvx_IPC::~kvx_IPC() { kvx::platform::debugOutput("~kvx_IPC\n"); }
