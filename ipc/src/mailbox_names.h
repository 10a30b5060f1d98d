// The names of a mailbox's platform objects.
//
// The mailbox name is widened with the device's OEM code page, so the same
// bytes name the same mailbox in every process of the device. The platform
// scopes the names by the device instance.
#pragma once

#include <string>
#include <string_view>

namespace kvx::ipc {

struct MailboxObjectNames {
  std::u16string section;  // "KVX_" + name
  std::u16string event;    // "KVX_" + name + "_EVT"
  std::u16string mutex;    // "KVX_" + name + "_MTX"
};

MailboxObjectNames mailboxObjectNames(std::string_view name);

}  // namespace kvx::ipc
