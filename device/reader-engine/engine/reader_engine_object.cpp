/*
 * Puts a COM face on one DeviceSession: each call finds the session, hands its arguments on and
 * returns the session's code as an HRESULT. Open creates the session under a lock and then
 * publishes a raw pointer to it, which the other methods read without that lock. The session is
 * never replaced or closed before the object itself is destroyed, so a caller that holds a
 * reference during its call can rely on the pointer. The method bodies that do real work run
 * inside guarded(), which turns standard exceptions into result codes.
 */
#include "reader_engine_object.h"

#include <new>

#include "kvx/com/ref_count.h"
#include "kvx/platform/debug_output.h"
#include "kvx/reader/engine_codes.h"

namespace kvx::reader {

namespace b = kvx::barcode;
using namespace kvx::com;

namespace {

// Keeps the code's value, so a session result of 0 is S_OK. It also gives the lambdas below one
// return type, which their deduction requires.
HRESULT asResult(uint32_t code) { return static_cast<HRESULT>(code); }

// Runs one method body; nothing escapes into the caller.
template <class Body>
HRESULT guarded(const char* method, Body&& body) {
  // bad_alloc derives from std::exception, so its handler has to come first.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& failure) {
    kvx::platform::debugOutputf("reader engine: %s failed - %s\n", method, failure.what());
    return asResult(codes::kChannelFailed);
  }
}

}  // namespace

HRESULT ReaderEngineObject::QueryInterface(const IID& riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // IUnknown is answered through the IReaderEngine base because COM identity needs the same
  // pointer each time; the object has two such bases.
  if (riid == IUnknown::iid || riid == b::IReaderEngine::iid) {
    *object = static_cast<b::IReaderEngine*>(this);
  } else if (riid == b::IReaderEngineQueue::iid) {
    *object = static_cast<b::IReaderEngineQueue*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ReaderEngineObject::Release() {
  const ULONG left = refs_.release();
  // Deleting the object destroys owned_, which stops the session's threads and closes its inbox.
  if (left == 0) delete this;
  return left;
}

HRESULT ReaderEngineObject::Open(LPCOLESTR device, LONG mode) {
  return guarded("Open", [&] {
    if (!device) return asResult(codes::kBadArgument);
    // Held for the whole open, so a second concurrent Open waits and then gets kAlreadyOpen. After
    // a failure owned_ is still null, and Open may be tried again.
    std::lock_guard lock(openLock_);
    if (owned_) return asResult(codes::kAlreadyOpen);
    std::unique_ptr<DeviceSession> opened;
    const uint32_t failure = DeviceSession::open(std::u16string_view(device), mode, &opened);
    if (failure) return asResult(failure);
    owned_ = std::move(opened);
    // Stored last, with release order: a thread that loads the pointer sees a fully built session.
    session_.store(owned_.get(), std::memory_order_release);
    return S_OK;
  });
}

HRESULT ReaderEngineObject::Read(BYTE* buffer, LONG bufferSize, LONG* bytesRead, b::ReadInfo* info, LONG timeoutMs) {
  return guarded("Read", [&] {
    // No lock is held while this waits, so CancelRead can get in from another thread.
    DeviceSession* open = session();
    if (!open) return asResult(codes::kNotOpen);
    return asResult(open->read(buffer, bufferSize, bytesRead, info, timeoutMs));
  });
}

HRESULT ReaderEngineObject::CancelRead(VARIANT_BOOL flush, LONG* flushedLabels, LONG* releasedReads) {
  return guarded("CancelRead", [&] {
    DeviceSession* open = session();
    if (!open) return asResult(codes::kNotOpen);
    // VARIANT_TRUE is -1, so flags are tested against 0, not compared with 1.
    open->cancelRead(flush != 0, flushedLabels, releasedReads);
    return S_OK;
  });
}

HRESULT ReaderEngineObject::GetAttribute(LONG id, BYTE* buffer, LONG size) {
  return guarded("GetAttribute", [&] {
    DeviceSession* open = session();
    return asResult(open ? open->getAttribute(id, buffer, size) : codes::kNotOpen);
  });
}

HRESULT ReaderEngineObject::SetAttribute(LONG id, const BYTE* buffer, LONG size) {
  return guarded("SetAttribute", [&] {
    DeviceSession* open = session();
    return asResult(open ? open->setAttribute(id, buffer, size) : codes::kNotOpen);
  });
}

HRESULT ReaderEngineObject::ControlScanner(VARIANT_BOOL on) {
  return guarded("ControlScanner", [&] {
    DeviceSession* open = session();
    if (!open) return asResult(codes::kNotOpen);
    open->controlScanner(on != 0);
    return S_OK;
  });
}

HRESULT ReaderEngineObject::IssueBeeps(const b::BeepRecord* beeps, LONG count) {
  return guarded("IssueBeeps", [&] {
    DeviceSession* open = session();
    return asResult(open ? open->issueBeeps(beeps, count) : codes::kNotOpen);
  });
}

HRESULT ReaderEngineObject::Reserved10() { return E_NOTIMPL; }

HRESULT ReaderEngineObject::ControlLed(LONG led, VARIANT_BOOL on) {
  return guarded("ControlLed", [&] {
    DeviceSession* open = session();
    return asResult(open ? open->controlLed(led, on != 0) : codes::kNotOpen);
  });
}

HRESULT ReaderEngineObject::Reserved3() { return E_NOTIMPL; }
HRESULT ReaderEngineObject::Reserved4() { return E_NOTIMPL; }
HRESULT ReaderEngineObject::Reserved5() { return E_NOTIMPL; }
HRESULT ReaderEngineObject::Reserved6() { return E_NOTIMPL; }
HRESULT ReaderEngineObject::Reserved7() { return E_NOTIMPL; }
HRESULT ReaderEngineObject::Reserved8() { return E_NOTIMPL; }

HRESULT ReaderEngineObject::QueryData(LONG* nextMessageSize, SHORT* messageCount, LONG* totalBytes) {
  return guarded("QueryData", [&] {
    // Checked before the session, so a null pointer gives kBadArgument even when nothing is open.
    if (!nextMessageSize || !messageCount || !totalBytes) return asResult(codes::kBadArgument);
    DeviceSession* open = session();
    if (!open) return asResult(codes::kNotOpen);
    open->queryData(nextMessageSize, messageCount, totalBytes);
    return S_OK;
  });
}

}  // namespace kvx::reader
