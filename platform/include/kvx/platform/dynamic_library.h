// Shared libraries loaded at run time.
//
// The runtime's in-process libraries are found beside the platform library
// itself: every library of the runtime is built into (and installed in) one
// folder, runtimeLibraryDirectory(). A program that needs one of them only
// for some of its work loads it then, rather than linking it, so that the
// library's load-time work (the event log creates its shared state) happens
// only when it is used.
//
// A DynamicLibrary is a move-only handle. Loading a library that is already
// loaded adds a reference; the library is unloaded (its teardown runs) when
// the last reference is closed.
#pragma once

#include <filesystem>
#include <string>

#include "kvx/platform/export.h"

namespace kvx::platform {

// The folder the platform library was loaded from.
KVX_EXPORT std::filesystem::path runtimeLibraryDirectory();

// The absolute path of the loaded library (or program) whose code or data
// holds `address`, so a library can name itself (self-registration); empty
// when no loaded module holds it.
KVX_EXPORT std::filesystem::path modulePathContaining(const void* address);

class KVX_EXPORT DynamicLibrary {
public:
  // Loads the library at `path`, resolving all its symbols now. On failure
  // the result is empty and `*error` (when given) says why in the loader's
  // words.
  static DynamicLibrary load(const std::filesystem::path& path, std::string* error = nullptr);

  DynamicLibrary() noexcept = default;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary() { close(); }

  // The address of the exported symbol `name`, or null.
  void* symbol(const char* name) const;
  // The exported function `name` as a pointer of type Function*, or null.
  template <class Function>
  Function* function(const char* name) const {
    return reinterpret_cast<Function*>(symbol(name));
  }

  // Gives up this reference. Harmless twice.
  void close() noexcept;

  explicit operator bool() const { return handle_ != nullptr; }

private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace kvx::platform
