#include "mailbox_names.h"

#include "kvx/platform/text.h"

namespace kvx::ipc {

MailboxObjectNames mailboxObjectNames(std::string_view name) {
  // A single-byte page maps every byte, so widening cannot fail.
  std::u16string base = u"KVX_" + platform::CodePage::oem().decode(name);
  return MailboxObjectNames{base, base + u"_EVT", base + u"_MTX"};
}

}  // namespace kvx::ipc
