// One open connection: what the table keeps for it, shared by the
// application thread and the connection's receive thread.
//
// The record is held by shared_ptr: the table owns it while it is open, and
// its receive thread keeps it alive until the thread ends, so a thread that
// outlives the wait of closing never reaches freed memory.
//
// Who touches what:
//  - kind, id, name, reader, port and socket are set while opening and
//    only read afterwards (the descriptors are closed, and the reader
//    released, when the last owner lets go, or by closing once the receive
//    thread has ended);
//  - receiveThread and receiveRequest belong to the application thread,
//    except that the receive thread waits on and resets receiveRequest;
//  - window, timeout, running, readInProgress and the wake-up port are
//    atomics, written by one side and read by the other;
//  - the input record's receive state (EOM method and characters, raw
//    buffer, counts, data) is guarded by stateLock: the application thread
//    changes the EOM method and sends while the receive thread parses.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "kvx/barcode/reader_engine.h"
#include "kvx/com/com_ptr.h"
#include "kvx/devapi/input_record.h"
#include "kvx/platform/event.h"
#include "kvx/platform/serial_port.h"
#include "kvx/platform/stream_socket.h"
#include "kvx/platform/thread.h"
#include "kvx/platform/window_types.h"

namespace kvx::devapi {

struct ConnectionRecord {
  com::ComPtr<barcode::IReaderEngine> reader;  // LABEL: the opened reader device
  platform::SerialPort port;      // SERIAL
  platform::StreamSocket socket;  // IRDA, TCPIP
  std::u16string name;            // the address; the key of name lookups
  uint32_t id = 0;

  platform::Thread receiveThread;
  platform::Event receiveRequest;  // auto-reset; one signal, one receive
  std::atomic<int32_t> timeoutMs{-1};
  std::atomic<platform::HWND> window{nullptr};
  std::atomic<bool> running{false};
  std::atomic<bool> readInProgress{false};
  std::atomic<uint16_t> wakePort{0};  // the pending socket receive's wake-up port, 0 for none

  std::mutex stateLock;
  InputRecord input{};

  uint32_t kind() const { return input.kind; }
};

}  // namespace kvx::devapi
