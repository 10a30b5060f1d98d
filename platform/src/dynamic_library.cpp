#include "kvx/platform/dynamic_library.h"

#include <dlfcn.h>
#include <utility>

namespace kvx::platform {

std::filesystem::path modulePathContaining(const void* address) {
  Dl_info info{};
  if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  // The loader reports the name it was given, which may be relative.
  std::error_code ignored;
  std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ignored);
  return file.empty() ? std::filesystem::absolute(info.dli_fname, ignored) : file;
}

std::filesystem::path runtimeLibraryDirectory() {
  // Any function of this library tells where the library was loaded from.
  return modulePathContaining(reinterpret_cast<const void*>(&runtimeLibraryDirectory)).parent_path();
}

DynamicLibrary DynamicLibrary::load(const std::filesystem::path& path, std::string* error) {
  // RTLD_LOCAL: the library's symbols are reached through symbol() only,
  // so two libraries with the same names never stand in for each other.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && error) {
    const char* reason = ::dlerror();
    *error = reason ? reason : "cannot load " + path.string();
  }
  return DynamicLibrary(handle);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void* DynamicLibrary::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

void DynamicLibrary::close() noexcept {
  if (handle_) ::dlclose(std::exchange(handle_, nullptr));
}

}  // namespace kvx::platform
