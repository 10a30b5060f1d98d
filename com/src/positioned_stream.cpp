/*
 * Turns the position-based calls of IStream into offset-based calls on a store supplied by a
 * derived class. Read, Write and Seek hold the position lock across the store call and the
 * position update, so two threads sharing a stream cannot use the same position twice. The
 * position moves only after the store has succeeded. CopyTo is built on Read and takes no lock
 * itself.
 */
#include "positioned_stream.h"

#include <cstring>
#include <vector>

#include "kvx/com/runtime.h"

namespace kvx::com::detail {

namespace {
// Streams cannot pass what a signed 64-bit seek can reach.
constexpr uint64_t kMaxPosition = uint64_t{1} << 62;
}  // namespace

HRESULT PositionedStream::Read(void* buffer, ULONG size, ULONG* read) {
  // The count is zeroed before the checks so that failed calls also report 0.
  if (read) *read = 0;
  if (!buffer && size) return STG_E_INVALIDPOINTER;
  if (!readable()) return STG_E_ACCESSDENIED;
  std::lock_guard lock(mutex_);
  ULONG count = 0;
  const HRESULT hr = readAt(position_, buffer, size, &count);
  if (FAILED(hr)) return hr;
  position_ += count;
  if (read) *read = count;
  return S_OK;
}

HRESULT PositionedStream::Write(const void* buffer, ULONG size, ULONG* written) {
  if (written) *written = 0;
  if (!buffer && size) return STG_E_INVALIDPOINTER;
  if (!writable()) return STG_E_ACCESSDENIED;
  std::lock_guard lock(mutex_);
  // Seek keeps the position at or below 2^62 and size has 32 bits, so this sum cannot wrap.
  if (position_ + size > kMaxPosition) return STG_E_MEDIUMFULL;
  const HRESULT hr = writeAt(position_, buffer, size);
  if (FAILED(hr)) return hr;
  position_ += size;
  if (written) *written = size;
  return S_OK;
}

HRESULT PositionedStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  std::lock_guard lock(mutex_);
  int64_t base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case STREAM_SEEK_END: {
      uint64_t end;
      if (HRESULT hr = size(&end); FAILED(hr)) return hr;
      base = static_cast<int64_t>(end);
      break;
    }
    default: return STG_E_INVALIDFUNCTION;
  }
  int64_t target;
  // The overflow test must come before the range tests, which need a valid target. From position
  // 10, a move of -11 gives -1 and is refused with the position unchanged. A target past the end
  // of the data is accepted.
  if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0 ||
      static_cast<uint64_t>(target) > kMaxPosition)
    return STG_E_INVALIDFUNCTION;
  position_ = static_cast<uint64_t>(target);
  if (newPosition) newPosition->QuadPart = position_;
  return S_OK;
}

HRESULT PositionedStream::SetSize(ULARGE_INTEGER newSize) {
  if (!writable()) return STG_E_ACCESSDENIED;
  if (newSize.QuadPart > kMaxPosition) return STG_E_MEDIUMFULL;
  std::lock_guard lock(mutex_);
  return resize(newSize.QuadPart);
}

HRESULT PositionedStream::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                 ULARGE_INTEGER* written) {
  if (read) read->QuadPart = 0;
  if (written) written->QuadPart = 0;
  if (!target) return STG_E_INVALIDPOINTER;
  std::vector<uint8_t> chunk(64 * 1024);
  uint64_t left = count.QuadPart, totalRead = 0, totalWritten = 0;
  HRESULT hr = S_OK;
  while (left > 0) {
    ULONG got = 0;
    hr = Read(chunk.data(), static_cast<ULONG>(std::min<uint64_t>(left, chunk.size())), &got);
    if (FAILED(hr) || got == 0) break;
    totalRead += got;
    ULONG put = 0;
    // No lock is held here, so a target that calls back into this stream does not deadlock on the
    // non-recursive mutex.
    hr = target->Write(chunk.data(), got, &put);
    totalWritten += put;
    if (FAILED(hr)) break;
    left -= got;
  }
  // The totals are stored after a failure too, so the caller can tell how far the copy got.
  if (read) read->QuadPart = totalRead;
  if (written) written->QuadPart = totalWritten;
  return FAILED(hr) ? hr : S_OK;
}

HRESULT PositionedStream::Stat(STATSTG* stat, DWORD flags) {
  if (!stat) return STG_E_INVALIDPOINTER;
  *stat = STATSTG{};
  uint64_t length;
  {
    std::lock_guard lock(mutex_);
    if (HRESULT hr = size(&length); FAILED(hr)) return hr;
  }
  stat->type = STGTY_STREAM;
  stat->cbSize.QuadPart = length;
  stat->grfMode = mode_;
  if (!(flags & STATFLAG_NONAME) && !name_.empty()) {
    // The name is a separate task allocation that the caller must free. An unnamed stream leaves
    // the pointer null.
    stat->pwcsName = CoTaskMemStringCopy(name_);
    if (!stat->pwcsName) return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

}  // namespace kvx::com::detail
