// The part of IStream that every stream here shares: a 64-bit position over
// a store that reads and writes at offsets. A store gives readAt/writeAt,
// its size and resizing; this class gives Seek, Read/Write at the position,
// CopyTo and the rest.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "kvx/com/stream.h"
#include "ref_counted.h"

namespace kvx::com::detail {

class PositionedStream : public RefCounted<IStream> {
public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    return answer(riid, object, {{IID_ISequentialStream, static_cast<ISequentialStream*>(this)}});
  }
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  HRESULT SetSize(ULARGE_INTEGER size) override;
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
  HRESULT Commit(DWORD) override { return flush(); }
  HRESULT Revert() override { return S_OK; }  // direct mode: nothing to undo
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* stat, DWORD flags) override;

protected:
  PositionedStream(std::u16string name, DWORD mode) : name_(std::move(name)), mode_(mode) {}

  // `size` bytes at `offset`, fewer at the end; the count read, or a failure.
  virtual HRESULT readAt(uint64_t offset, void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT writeAt(uint64_t offset, const void* buffer, ULONG size) = 0;
  virtual HRESULT size(uint64_t* size) = 0;
  virtual HRESULT resize(uint64_t size) = 0;
  virtual HRESULT flush() { return S_OK; }

  // The end of Clone: `copy` (null when it could not be made) takes this
  // stream's position and goes to the caller.
  HRESULT handOutClone(PositionedStream* copy, IStream** clone) {
    if (!copy) return STG_E_INSUFFICIENTMEMORY;
    std::lock_guard lock(mutex_);
    copy->position_ = position_;
    *clone = copy;
    return S_OK;
  }

  bool writable() const { return (mode_ & (STGM_WRITE | STGM_READWRITE)) != 0; }
  bool readable() const { return (mode_ & STGM_WRITE) == 0; }

  std::mutex mutex_;  // guards the position (a stream may be shared by threads)
  uint64_t position_ = 0;
  std::u16string name_;
  DWORD mode_;
};

}  // namespace kvx::com::detail
