// kvx-regsvr: registers in-process servers in the device instance's registry
// by running their DllRegisterServer (DllUnregisterServer with -u).
//
// Every library is tried even when an earlier one failed; each failure is
// one line on stderr naming the library and why, and the exit status is 1
// when any library failed.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "kvx/com/runtime.h"
#include "kvx/platform/dynamic_library.h"

namespace {

using kvx::com::HRESULT;

// One library: load it, find the export, call it. Returns the error line, or
// nothing on success.
std::string runServerExport(const std::string& argument, bool unregister) {
  const char* exportName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  std::error_code error;
  if (!std::filesystem::is_regular_file(argument, error)) return argument + ": no such file";
  // An absolute path, so the loader never searches its own path list and the
  // library registers the path it was really loaded from.
  const std::filesystem::path path = std::filesystem::absolute(argument, error);
  std::string reason;
  kvx::platform::DynamicLibrary library = kvx::platform::DynamicLibrary::load(path, &reason);
  if (!library) return argument + ": cannot load: " + reason;
  auto* function = library.function<kvx::com::DllRegisterServerFunction>(exportName);
  if (!function) return argument + ": " + exportName + " is not exported";
  const HRESULT hr = function();
  if (kvx::com::FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return argument + ": " + exportName + " failed with " + code;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kvx-regsvr - register in-process servers in the device instance"};
  bool unregister = false;
  std::vector<std::string> libraries;
  app.add_flag("-u,--unregister", unregister, "run DllUnregisterServer instead of DllRegisterServer");
  app.add_option("LIBRARY", libraries, "server libraries")->required();
  CLI11_PARSE(app, argc, argv);

  // Servers may create objects while they register; give them an apartment.
  kvx::com::CoInitializeEx(nullptr, kvx::com::COINIT_APARTMENTTHREADED);
  int failures = 0;
  for (const auto& library : libraries) {
    const std::string problem = runServerExport(library, unregister);
    if (problem.empty()) {
      std::cout << library << ": " << (unregister ? "unregistered" : "registered") << "\n";
    } else {
      std::cerr << "kvx-regsvr: " << problem << "\n";
      ++failures;
    }
  }
  kvx::com::CoUninitialize();
  return failures ? 1 : 0;
}
