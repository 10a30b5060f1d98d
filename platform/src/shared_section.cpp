/*
 * Gives callers shared memory as a movable object, either named and backed by a file or anonymous.
 * Named sections turn their name into a path, take a hold through holdObject and keep the mapping,
 * descriptor and path together until they are closed. The path must stay with the descriptor,
 * because giving up the last hold removes the file by that path.
 */
#include "kvx/platform/shared_section.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <sys/mman.h>
#include <utility>

#include "kvx/platform/platform_error.h"
#include "shared_object_file.h"

namespace kvx::platform {

// The size matters only when the object is created. Joining a live one maps the whole existing
// file, so the section's size may differ from createSize.
OpenResult<SharedSection> SharedSection::openObject(ObjectKind kind, std::u16string_view name, size_t createSize,
                                                    bool createIfMissing, const Initializer& initialize) {
  OpenResult<SharedSection> result;
  if (name.empty()) {
    result.error = error::kInvalidName;
    return result;
  }
  if (createIfMissing && createSize == 0) {
    result.error = error::kInvalidParameter;
    return result;
  }
  std::string path;
  try {
    path = objectPath(kind, name).string();
  } catch (const std::exception&) {
    // The device instance directory, which the name is scoped by, is unusable.
    result.error = error::kPathNotFound;
    return result;
  }
  detail::HeldObject held;
  result.error = detail::holdObject(path, createSize, createIfMissing, initialize, held);
  if (result.error) return result;

  result.existed = held.existed;
  SharedSection& section = result.object;
  section.view_ = held.view;
  section.size_ = held.size;
  section.fd_ = held.fd;
  section.path_ = std::move(path);
  return result;
}

// Opens an object whose first eight bytes are a magic and a version. On creation the initializer
// has to write them, since the same check runs on new and existing objects alike.
OpenResult<SharedSection> SharedSection::openStampedObject(ObjectKind kind, std::u16string_view name,
                                                           size_t stateSize, bool createIfMissing, uint32_t magic,
                                                           uint32_t version, const Initializer& initialize) {
  OpenResult<SharedSection> opened = openObject(kind, name, stateSize, createIfMissing, initialize);
  if (opened.error) return opened;
  uint32_t stamp[2] = {};
  // Both sizes are checked before the copy; if either is too small, the stamp stays zero and is
  // compared as such.
  if (opened.object.size() >= stateSize && stateSize >= sizeof stamp)
    std::memcpy(stamp, opened.object.data(), sizeof stamp);
  if (stamp[0] != magic || stamp[1] != version) return OpenResult<SharedSection>{SharedSection(), false, error::kInvalidHandle};
  return opened;
}

OpenResult<SharedSection> SharedSection::createOrOpen(std::u16string_view name, size_t size) {
  // Sections start zero-filled; nothing else to prepare.
  return openObject(ObjectKind::Section, name, size, true, nullptr);
}

OpenResult<SharedSection> SharedSection::openExisting(std::u16string_view name) {
  return openObject(ObjectKind::Section, name, 0, false, nullptr);
}

OpenResult<SharedSection> SharedSection::createUnnamed(size_t size) {
  OpenResult<SharedSection> result;
  if (size == 0) {
    result.error = error::kInvalidParameter;
    return result;
  }
  // Has no descriptor or path, so otherHolds() refuses such a section and closing it only unmaps
  // the memory.
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (view == MAP_FAILED) {
    result.error = fromErrno(errno);
    return result;
  }
  result.object.view_ = view;
  result.object.size_ = size;
  return result;
}

SharedSection::SharedSection(SharedSection&& other) noexcept
    : view_(std::exchange(other.view_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)) {}

SharedSection& SharedSection::operator=(SharedSection&& other) noexcept {
  if (this != &other) {
    // Gives up the current mapping and hold first; overwriting the members would leak both.
    close();
    view_ = std::exchange(other.view_, nullptr);
    size_ = std::exchange(other.size_, 0);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

uint32_t SharedSection::otherHolds(size_t* holds) const {
  *holds = 0;
  if (fd_ < 0) return error::kInvalidHandle;
  return detail::countOtherHolds(fd_, holds);
}

void SharedSection::close() noexcept {
  if (view_) ::munmap(view_, size_);
  closeKeepingView();
}

// Drops the hold but leaves the memory mapped, so whoever still uses the view must have saved its
// address and size to unmap it. The path is cleared only after releaseObject has used it.
void SharedSection::closeKeepingView() noexcept {
  detail::releaseObject(fd_, path_);
  view_ = nullptr;
  size_ = 0;
  fd_ = -1;
  path_.clear();
}

}  // namespace kvx::platform
