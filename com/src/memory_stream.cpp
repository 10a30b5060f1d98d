/*
 * Provides an IStream over a byte vector held in memory. The base class keeps the position and
 * calls readAt, writeAt, size and resize with absolute offsets, while the bytes sit in a
 * SharedBytes block that several streams can hold at once. Those four calls lock the block's own
 * mutex, inside the base's position lock, so streams with separate positions can work on the same
 * bytes.
 */
#include "memory_stream.h"

#include <cstring>

#include "positioned_stream.h"

namespace kvx::com {

namespace detail {

namespace {

class MemoryStream final : public PositionedStream {
public:
  MemoryStream(std::shared_ptr<SharedBytes> bytes, std::u16string name, DWORD mode)
      : PositionedStream(std::move(name), mode), bytes_(std::move(bytes)) {}

  // A clone shares the bytes and starts at the same position.
  HRESULT Clone(IStream** clone) override {
    if (!clone) return STG_E_INVALIDPOINTER;
    return handOutClone(makeObject<MemoryStream>(bytes_, name_, mode_), clone);
  }

protected:
  HRESULT readAt(uint64_t offset, void* buffer, ULONG size, ULONG* read) override {
    std::lock_guard lock(bytes_->mutex);
    const auto& b = bytes_->bytes;
    // Comparing first keeps the unsigned subtraction from wrapping. With 10 bytes stored, offset 8
    // and size 5 give a count of 2; offset 12 gives 0, which is a successful read at the end.
    const uint64_t available = offset < b.size() ? b.size() - offset : 0;
    const ULONG count = static_cast<ULONG>(std::min<uint64_t>(available, size));
    if (count) std::memcpy(buffer, b.data() + offset, count);
    *read = count;
    return S_OK;
  }
  HRESULT writeAt(uint64_t offset, const void* buffer, ULONG size) override {
    std::lock_guard lock(bytes_->mutex);
    auto& b = bytes_->bytes;
    try {
      // Growing zero-fills any gap: with 4 bytes stored, writing 2 at offset 10 makes 12 bytes, of
      // which 4 to 9 are zero.
      if (offset + size > b.size()) b.resize(offset + size);
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    if (size) std::memcpy(b.data() + offset, buffer, size);
    return S_OK;
  }
  HRESULT size(uint64_t* size) override {
    std::lock_guard lock(bytes_->mutex);
    *size = bytes_->bytes.size();
    return S_OK;
  }
  HRESULT resize(uint64_t size) override {
    std::lock_guard lock(bytes_->mutex);
    try {
      bytes_->bytes.resize(size);
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }

private:
  std::shared_ptr<SharedBytes> bytes_;
};

}  // namespace

IStream* newMemoryStream(std::shared_ptr<SharedBytes> bytes, std::u16string name, DWORD mode) {
  return makeObject<MemoryStream>(std::move(bytes), std::move(name), mode);
}

}  // namespace detail

HRESULT createMemoryStream(const std::vector<uint8_t>& initial, IStream** stream) {
  if (!stream) return E_POINTER;
  auto bytes = std::make_shared<detail::SharedBytes>();
  bytes->bytes = initial;
  *stream = detail::newMemoryStream(std::move(bytes), u"", STGM_READWRITE);
  return *stream ? S_OK : E_OUTOFMEMORY;
}

HRESULT readStreamBytes(IStream* stream, std::vector<uint8_t>* bytes) {
  if (!stream || !bytes) return E_POINTER;
  bytes->clear();
  LARGE_INTEGER start{0};
  // Rewinding makes the result independent of the caller's position, which is left at the end.
  if (HRESULT hr = stream->Seek(start, STREAM_SEEK_SET, nullptr); FAILED(hr)) return hr;
  uint8_t chunk[16 * 1024];
  for (;;) {
    ULONG got = 0;
    if (HRESULT hr = stream->Read(chunk, sizeof chunk, &got); FAILED(hr)) return hr;
    // Only a zero count ends the loop; a short read is appended and reading goes on.
    if (got == 0) return S_OK;
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
}

}  // namespace kvx::com
