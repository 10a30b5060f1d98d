// kvx_IPC: the abstract base of the runtime's inter-process channels.
//
// A channel has a kind, a local flag and a name of 8-bit characters (the
// device's OEM code page). The constructor checks the name and keeps at most
// its first kMaxStoredNameLength characters:
//   - a null name raises 0xC197000D;
//   - a name of kNameFieldSize (128) characters or more raises 0xC1970010.
// Each failure first writes its line to the debug output.
//
// The eight operations are pure virtual, in this order: create, open, close,
// read, write, getMsgCount, getMaxMsgSize, getMaxMsgs. The destructor is
// deliberately not virtual, so the table holds exactly those eight; it is
// protected instead, which keeps anyone from destroying a channel through
// this base (which would skip the derived class's release of its handles).
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"

class KVX_EXPORT kvx_IPC {
public:
  enum Type : int32_t {
    LocalMailbox = 0,  // the only kind
  };

  // What an operation reports for an expected outcome. Values 1 and 8 are
  // not used.
  enum Status : int32_t {
    Success = 0,
    DoesNotExist = 2,     // open: no mailbox of that name
    AlreadyExists = 3,    // create: a mailbox of that name exists
    Full = 4,             // write: not enough room for the message
    Empty = 5,            // the ring holds no message
    TimedOut = 6,         // read: nothing arrived in time
    AlreadyInState = 7,   // create on an owner, open on a writer
    Closed = 9,           // write: the owner has closed the mailbox
    BufferTooSmall = 10,  // the message is longer than the reader's buffer
  };

  static constexpr int kNameFieldSize = 128;
  static constexpr int kMaxStoredNameLength = 126;

  kvx_IPC(const kvx_IPC&) = delete;
  kvx_IPC& operator=(const kvx_IPC&) = delete;

  virtual Status create() = 0;
  virtual Status open() = 0;
  virtual Status close() = 0;
  virtual Status read(void* buffer, int32_t bufferLength, int32_t* bytesRead, uint32_t timeout) = 0;
  virtual Status write(const void* data, int32_t length) = 0;
  virtual int32_t getMsgCount() = 0;
  virtual int32_t getMaxMsgSize() = 0;
  virtual int32_t getMaxMsgs() = 0;

  // The stored name, always terminated.
  const char* getName() const { return name_; }
  Type getType() const { return type_; }
  bool isLocal() const { return local_; }

protected:
  kvx_IPC(const char* name, Type type, bool local);
  // Writes "~kvx_IPC\n" to the debug output.
  ~kvx_IPC();

private:
  Type type_;
  bool local_;
  char name_[kNameFieldSize];
};
