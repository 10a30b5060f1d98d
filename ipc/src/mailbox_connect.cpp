// Becoming the owner of a mailbox, attaching to one as a writer, and
// detaching.
//
// A writer's open only ever opens objects that exist; it never creates one,
// not even for a moment. An open that created objects and removed them on
// finding the mailbox missing would, racing an owner's create, make that
// create find the transient object and answer AlreadyExists. The debug lines
// still name the outcome as "created", which is what they report: the object
// was not there.
#include "kvx/ipc/local_mailbox.h"
#include "kvx/ipc/mailbox_codes.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/status_exception.h"
#include "locked_ring.h"
#include "mailbox_names.h"
#include "mailbox_state.h"
#include "mailbox_trace.h"
#include "msg_buffer.h"

using kvx::ipc::failStep;
using kvx::ipc::LockedRing;
using kvx::ipc::MsgBuffer;
using kvx::ipc::traceStep;
using kvx::platform::Event;
using kvx::platform::EventReset;
using kvx::platform::NamedMutex;
using kvx::platform::SharedSection;
namespace codes = kvx::status::mailbox;
namespace state = kvx::ipc::state;

kvx_IPC::Status kvx_LocalMailbox::create() {
  static constexpr char op[] = "create";
  traceStep(op);
  if (state_ == state::kOwner) {
    traceStep(op, " - already in state.");
    return AlreadyInState;
  }
  if (state_ == state::kWriter) failStep(op, " - invalid state.", codes::kInvalidState);

  const auto names = kvx::ipc::mailboxObjectNames(getName());
  // The section is sized by this object's limits; sizes beyond the header's
  // 32-bit size field are refused as the platform refuses any impossible size.
  const size_t sectionSize = kvx::ipc::sectionSizeFor(maxMsgSize_, maxMsgs_);
  kvx::platform::OpenResult<SharedSection> section;
  if (sectionSize)
    section = SharedSection::createOrOpen(names.section, sectionSize);
  else
    section.error = kvx::platform::error::kInvalidParameter;
  if (section.error) {
    traceStep(op, " - CreateFileMapping failed.");
    cleanup();
    kvx::raiseFatal(codes::kSectionCreateFailed, section.error);
  }
  section_ = std::move(section.object);
  if (section.existed) {
    traceStep(op, " - opened shared memory.");
    cleanup();
    return AlreadyExists;
  }
  traceStep(op, " - created shared memory.");
  // The platform maps the section as it creates it, so there is no separate
  // mapping failure.

  if (!MsgBuffer(section_.bytes()).init()) {
    traceStep(op, " - InitMsgBuffer failed.");
    cleanup();
    kvx::raiseFatal(codes::kRingFailure);
  }

  auto event = Event::createOrOpen(names.event, EventReset::Manual, false);
  if (event.error) {
    traceStep(op, " - CreateEvent failed.");
    cleanup();
    kvx::raiseFatal(codes::kEventCreateFailed, event.error);
  }
  event_ = std::move(event.object);
  if (event.existed) {
    traceStep(op, " - opened named event.");
    cleanup();
    return AlreadyExists;
  }
  traceStep(op, " - created named event.");

  auto mutex = NamedMutex::createOrOpen(names.mutex);
  if (mutex.error) {
    traceStep(op, " - CreateMutex failed.");
    cleanup();
    kvx::raiseFatal(codes::kMutexCreateFailed, mutex.error);
  }
  mutex_ = std::move(mutex.object);
  if (mutex.existed) {
    traceStep(op, " - opened mutex.");
    cleanup();
    return AlreadyExists;
  }
  traceStep(op, " - created mutex.");
  state_ = state::kOwner;
  return Success;
}

kvx_IPC::Status kvx_LocalMailbox::open() {
  static constexpr char op[] = "open";
  traceStep(op);
  if (state_ == state::kWriter) {
    traceStep(op, " - already in state.");
    return AlreadyInState;
  }
  if (state_ == state::kOwner) failStep(op, " - invalid state.", codes::kInvalidState);

  const auto names = kvx::ipc::mailboxObjectNames(getName());
  constexpr uint32_t kMissing = kvx::platform::error::kFileNotFound;

  auto section = SharedSection::openExisting(names.section);
  if (section.error == kMissing) {
    traceStep(op, " - created shared memory.");
    cleanup();
    return DoesNotExist;
  }
  if (section.error) {
    traceStep(op, " - CreateFileMapping failed.");
    cleanup();
    kvx::raiseFatal(codes::kSectionCreateFailed, section.error);
  }
  section_ = std::move(section.object);
  traceStep(op, " - opened shared memory.");

  auto event = Event::openExisting(names.event);
  if (event.error == kMissing) {
    traceStep(op, " - created named event.");
    cleanup();
    return DoesNotExist;
  }
  if (event.error) {
    traceStep(op, " - CreateEvent failed.");
    cleanup();
    kvx::raiseFatal(codes::kEventCreateFailed, event.error);
  }
  event_ = std::move(event.object);
  traceStep(op, " - opened named event.");

  auto mutex = NamedMutex::openExisting(names.mutex);
  if (mutex.error == kMissing) {
    traceStep(op, " - created mutex.");
    cleanup();
    return DoesNotExist;
  }
  if (mutex.error) {
    traceStep(op, " - CreateMutex failed.");
    cleanup();
    kvx::raiseFatal(codes::kMutexCreateFailed, mutex.error);
  }
  mutex_ = std::move(mutex.object);
  traceStep(op, " - opened mutex.");
  state_ = state::kWriter;
  return Success;
}

kvx_IPC::Status kvx_LocalMailbox::takeOver() {
  static constexpr char op[] = "takeOver";
  traceStep(op);
  if (state_ == state::kOwner) {
    traceStep(op, " - already in state.");
    return AlreadyInState;
  }
  if (state_ == state::kWriter) failStep(op, " - invalid state.", codes::kInvalidState);
  // Attaching is a writer's open; the ring is then put in order for its new
  // reader under the mutex.
  const Status opened = open();
  if (opened != Success) return opened;
  LockedRing locked(op, mutex_, event_, section_);
  try {
    // A dead holder's ring that cannot be rebuilt is emptied, and the
    // mailbox is still ours: writers go on with an empty ring.
    locked.take(LockedRing::OnBroken::Continue);
  } catch (...) {
    cleanup();
    throw;
  }
  if (!locked.ring().markOpen()) {
    traceStep(op, " - message ring is broken, emptied.");
    locked.ring().empty();
    (void)locked.ring().markOpen();
  }
  // The event may be in any state a writer or the dead owner left it in:
  // it goes in line with what the ring holds.
  if (locked.ring().count() > 0)
    locked.setEvent();
  else
    locked.resetEvent();
  locked.release();
  state_ = state::kOwner;
  traceStep(op, " - taken over.");
  return Success;
}

kvx_IPC::Status kvx_LocalMailbox::close() {
  static constexpr char op[] = "close";
  traceStep(op);
  if (state_ != state::kWriter && state_ != state::kOwner) failStep(op, " - invalid state.", codes::kInvalidState);

  if (state_ == state::kOwner) {
    LockedRing locked(op, mutex_, event_, section_);
    // Closing goes ahead over a ring that a dead writer left broken.
    locked.take(LockedRing::OnBroken::Continue);
    if (!locked.ring().markClosed()) {
      traceStep(op, " - CloseMsgBuffer failed.");
      locked.release();
      kvx::raiseFatal(codes::kRingFailure);
    }
    locked.release();
  }
  cleanup();
  return Success;
}
