// Shared memory sections: named ones shared between processes, unnamed ones
// shared with forked children.
//
// A named section lives as long as any process holds a handle to it, and
// vanishes when the last holder closes it or dies. Holders that crashed
// leave nothing live behind: the next create makes a fresh, zero-filled
// section. A new section is zero-filled and, whoever races to create it,
// every opener sees it at its full size and in the state its creator
// initialised. Files are owner-only (0600); a file of the name that belongs
// to another user or is open to others is refused with error 5.
//
// A SharedSection is a move-only handle that owns its mapped view: the view
// stays valid until close() or destruction. Handles are not meant to be
// inherited: a forked child opens the section by name to hold it itself
// (an inherited handle shares the parent's hold).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "kvx/platform/export.h"
#include "kvx/platform/object_name.h"
#include "kvx/platform/open_result.h"

namespace kvx::platform {

class KVX_EXPORT SharedSection {
public:
  // Opens the live section `name`, or creates it with `size` bytes (> 0).
  // An existing section is opened at its own size, whatever `size` says.
  static OpenResult<SharedSection> createOrOpen(std::u16string_view name, size_t size);
  // Opens the live section `name`; error 2 when there is none.
  static OpenResult<SharedSection> openExisting(std::u16string_view name);
  // A zero-filled section without a name, shared with children forked later.
  static OpenResult<SharedSection> createUnnamed(size_t size);

  SharedSection() noexcept = default;
  SharedSection(SharedSection&& other) noexcept;
  SharedSection& operator=(SharedSection&& other) noexcept;
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;
  ~SharedSection() { close(); }

  // Unmaps the view and gives up this hold on the section. Harmless twice.
  void close() noexcept;

  // How many holds other than this handle's the named section has now
  // (handles of other processes, or other handles of this one): 0 means
  // everyone else let go or died. 0 and *holds, or the platform error
  // number; unnamed sections and closed handles are kInvalidHandle.
  [[nodiscard]] uint32_t otherHolds(size_t* holds) const;

  explicit operator bool() const { return view_ != nullptr; }
  void* data() const { return view_; }
  size_t size() const { return size_; }
  std::span<std::byte> bytes() const { return {static_cast<std::byte*>(view_), size_}; }

private:
  friend class NamedMutex;
  friend class Event;

  // Called on a new object's view before any other process can see it.
  using Initializer = std::function<void(void* view, size_t size)>;

  // The general opener behind the named objects of every kind.
  static OpenResult<SharedSection> openObject(ObjectKind kind, std::u16string_view name, size_t createSize,
                                              bool createIfMissing, const Initializer& initialize);

  // The opener of events and mutexes, whose state (`stateSize` bytes) starts
  // with a stamp: a 32-bit magic number naming the kind of object, then a
  // 32-bit layout version, both written by `initialize`. A file of the right
  // kind may still be left by another build or made by something else; a
  // section too small or stamped otherwise is refused with kInvalidHandle,
  // "not an object of this kind", rather than acted on.
  static OpenResult<SharedSection> openStampedObject(ObjectKind kind, std::u16string_view name, size_t stateSize,
                                                     bool createIfMissing, uint32_t magic, uint32_t version,
                                                     const Initializer& initialize);

  // Forgets the view without unmapping it, then closes as usual.
  void closeKeepingView() noexcept;

  void* view_ = nullptr;
  size_t size_ = 0;
  int fd_ = -1;       // the hold on a named section; -1 for unnamed ones
  std::string path_;  // where a named section lives
};

}  // namespace kvx::platform
