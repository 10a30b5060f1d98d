// Asking the platform whether anyone else still holds a mailbox. The
// section is the object every holder keeps for as long as it is connected,
// owner and writers alike, so its holds are the mailbox's.
#include "kvx/ipc/local_mailbox.h"

bool kvx_LocalMailbox::heldByOthers() const {
  if (!section_) return false;
  size_t holds = 0;
  if (section_.otherHolds(&holds) != 0) return true;
  return holds > 0;
}
