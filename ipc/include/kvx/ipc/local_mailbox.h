// kvx_LocalMailbox: a named, bounded message mailbox in shared memory.
//
// One process creates a mailbox (it becomes the owner, the only reader);
// any number of processes open it by name (writers) and append whole
// messages. A mailbox is three platform objects named after it, the name
// widened with the device's OEM code page:
//   "KVX_" + name          the shared section holding the message ring
//   "KVX_" + name + "_EVT" a manual-reset event, signalled while the
//                          mailbox holds messages (a writer signals it
//                          just after releasing the mutex, so it may lag
//                          behind the ring for a moment either way; the
//                          reader copes with both)
//   "KVX_" + name + "_MTX" the mutex that guards the section
// The section is 28 + maxMsgs x (maxMsgSize + 4) bytes (layout in
// ipc/src/msg_buffer.h). The mailbox lives while any process holds its
// objects; after the owner's close, writers get Closed.
//
// Object states: not connected (0) -> create or takeOver -> owner (2);
// 0 -> open -> writer (1); close from either -> 0; a create, takeOver or
// open that fails leaves 0.
//
// Taking over: an owner that died (or closed) while writers still hold the
// mailbox leaves it alive, so a successor's create() finds it and answers
// AlreadyExists. takeOver() makes the successor the owner of that mailbox
// as it is: the messages written meanwhile stay, in order, for it to read;
// those the dead owner had read are gone, and one it died reading (with
// the mutex held) leaves the ring to be rebuilt as after any holder that
// died with the mutex. A closed
// mailbox is opened again, so writers that got Closed may write again.
// The ring keeps the size its creator gave it, whatever this object's
// limits. Nothing tells a dead owner from a live one: the caller must know
// the previous owner is gone, or two readers would share the messages.
//
// Results: expected outcomes come back as kvx_IPC::Status values. Misuse
// and platform failures are raised as kvx::StatusException with the codes
// of kvx/ipc/mailbox_codes.h; a raise during create or open first releases
// what the call took, one during read or write releases the mutex first.
// Every operation writes its name to the debug output when it starts and a
// further line at each notable step and failure.
//
// The message ring is checked before every read and write, since any
// process can write the section: a broken ring is emptied, a debug line says
// so, and the call raises 0xC197000E. When a holder of the mutex died, the
// next operation rebuilds the ring from what was fully written.
//
// Limits: a writer checks messages against its own limits (the defaults
// with the one-argument constructor), not the owner's; a message that the
// owner's ring can't take comes back Full. write() never waits for room.
//
// Copies: a mailbox object owns its platform handles and is neither
// copyable nor movable. An object must not be used from two threads at once.
#pragma once

#include <cstdint>

#include "kvx/ipc/ipc.h"
#include "kvx/platform/event.h"
#include "kvx/platform/export.h"
#include "kvx/platform/named_mutex.h"
#include "kvx/platform/shared_section.h"
#include "kvx/platform/wait_result.h"

// `final`: the destructor is not virtual (see kvx_IPC), so nothing may
// derive from the mailbox and be destroyed through it.
class KVX_EXPORT kvx_LocalMailbox final : public kvx_IPC {
public:
  static constexpr int32_t kDefaultMaxMsgSize = 1024;
  static constexpr int32_t kDefaultMaxMsgs = 5;

  // The default limits (1024-byte messages, 5 of them).
  explicit kvx_LocalMailbox(const char* name);
  // Writes "kvx_LocalMailbox 3 variable constructor\n"; both limits must be
  // at least 1 (else 0xC197000C).
  kvx_LocalMailbox(const char* name, int32_t maxMsgSize, int32_t maxMsgs);
  // Writes "~kvx_LocalMailbox\n" and releases the handles as close() does,
  // without marking the mailbox closed.
  ~kvx_LocalMailbox();

  kvx_LocalMailbox(const kvx_LocalMailbox&) = delete;
  kvx_LocalMailbox& operator=(const kvx_LocalMailbox&) = delete;

  // Becomes the owner of a new mailbox: Success, AlreadyExists (someone
  // still holds one of the names) or AlreadyInState (already the owner).
  Status create() override;
  // Becomes the owner of an existing mailbox whose owner is gone (see
  // above): Success, DoesNotExist or AlreadyInState (already the owner);
  // raises like open(). A ring that cannot be rebuilt is emptied (with the
  // debug line) and the mailbox still taken over.
  Status takeOver();
  // Attaches as a writer: Success, DoesNotExist or AlreadyInState.
  Status open() override;
  // Detaches; the owner first marks the mailbox closed. Always Success.
  Status close() override;
  // Owner only. Waits up to `timeout` ms (kInfinite: no limit) for a
  // message and copies it whole into `buffer`, its length into `*bytesRead`:
  // Success or TimedOut. A message longer than `bufferLength` is discarded
  // and raises 0xC197000F.
  Status read(void* buffer, int32_t bufferLength, int32_t* bytesRead, uint32_t timeout) override;
  // Owner or writer. Appends one message: Success, Full or Closed.
  Status write(const void* data, int32_t length) override;
  // Whether a process (or another handle of this one) besides this object
  // still holds the mailbox: how a writer that keeps a mailbox open tells
  // that its owner died without closing it, which writes alone never show.
  // True when it cannot be told, so that nobody is given up on a guess;
  // false when this object is not connected.
  [[nodiscard]] bool heldByOthers() const;
  // Owner only: the number of messages held.
  int32_t getMsgCount() override;
  // This object's limits; refused (0xC197000B) on the writer side.
  int32_t getMaxMsgSize() override;
  int32_t getMaxMsgs() override;

private:
  // Writes "cleanup\n", closes whatever handles are held and returns to
  // state 0.
  void cleanup() noexcept;

  int32_t state_ = 0;
  int32_t maxMsgSize_;
  int32_t maxMsgs_;
  kvx::platform::SharedSection section_;  // holds the mapped view
  kvx::platform::Event event_;
  kvx::platform::NamedMutex mutex_;
};
