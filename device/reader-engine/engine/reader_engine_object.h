// The engine object that "Velmora.BarCodeReader" creates: IReaderEngine and
// IReaderEngineQueue over one DeviceSession, opened by Open and closed when
// the last reference goes.
//
// Every method but Open answers kNotOpen until Open succeeded, and none
// lets an exception out: an allocation failure is E_OUTOFMEMORY, anything
// else unexpected kChannelFailed.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "device_session.h"
#include "kvx/barcode/reader_engine.h"
#include "kvx/com/class_factory.h"

namespace kvx::reader {

// Our own class identifier: {F543E2EB-0EA6-4B88-A64D-D49A09F75143}.
inline constexpr kvx::com::CLSID kReaderEngineClsid{
    0xF543E2EB, 0x0EA6, 0x4B88, {0xA6, 0x4D, 0xD4, 0x9A, 0x09, 0xF7, 0x51, 0x43}};

class ReaderEngineObject final : public kvx::barcode::IReaderEngine,
                                 public kvx::barcode::IReaderEngineQueue,
                                 private kvx::com::ServerObjectLock {
public:
  ReaderEngineObject() = default;

  // Both interfaces share one count.
  kvx::com::HRESULT QueryInterface(const kvx::com::IID& riid, void** object) override;
  kvx::com::ULONG AddRef() override { return refs_.add(); }
  kvx::com::ULONG Release() override;

  kvx::com::HRESULT Open(kvx::com::LPCOLESTR device, kvx::com::LONG mode) override;
  kvx::com::HRESULT Read(kvx::com::BYTE* buffer, kvx::com::LONG bufferSize, kvx::com::LONG* bytesRead,
                         kvx::barcode::ReadInfo* info, kvx::com::LONG timeoutMs) override;
  kvx::com::HRESULT CancelRead(kvx::com::VARIANT_BOOL flush, kvx::com::LONG* flushedLabels,
                               kvx::com::LONG* releasedReads) override;
  kvx::com::HRESULT GetAttribute(kvx::com::LONG id, kvx::com::BYTE* buffer, kvx::com::LONG size) override;
  kvx::com::HRESULT SetAttribute(kvx::com::LONG id, const kvx::com::BYTE* buffer, kvx::com::LONG size) override;
  kvx::com::HRESULT ControlScanner(kvx::com::VARIANT_BOOL on) override;
  kvx::com::HRESULT IssueBeeps(const kvx::barcode::BeepRecord* beeps, kvx::com::LONG count) override;
  kvx::com::HRESULT Reserved10() override;
  kvx::com::HRESULT ControlLed(kvx::com::LONG led, kvx::com::VARIANT_BOOL on) override;

  kvx::com::HRESULT Reserved3() override;
  kvx::com::HRESULT Reserved4() override;
  kvx::com::HRESULT Reserved5() override;
  kvx::com::HRESULT Reserved6() override;
  kvx::com::HRESULT Reserved7() override;
  kvx::com::HRESULT Reserved8() override;
  kvx::com::HRESULT QueryData(kvx::com::LONG* nextMessageSize, kvx::com::SHORT* messageCount,
                              kvx::com::LONG* totalBytes) override;

private:
  ~ReaderEngineObject() = default;

  // The open session, or null: written once by Open, read by every method.
  DeviceSession* session() const { return session_.load(std::memory_order_acquire); }

  kvx::com::RefCount refs_;
  std::mutex openLock_;
  std::unique_ptr<DeviceSession> owned_;
  std::atomic<DeviceSession*> session_{nullptr};
};

}  // namespace kvx::reader
