// The debug output: where the runtime's trace lines go.
//
// Off by default. KVX_DEBUG=1 sends lines to stderr, KVX_DEBUG_FILE=path
// appends them to a file (both may be set). Text is written exactly as given:
// callers include their own line ends. A DebugOutputCapture collects
// everything written while it lives, for tests, whatever the environment says.
//
// Never pass a secret (a community name, a key) to the debug output.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "kvx/platform/export.h"

namespace kvx::platform {

KVX_EXPORT void debugOutput(std::string_view text);
// UTF-16 text is written as UTF-8.
KVX_EXPORT void debugOutput(std::u16string_view text);
// printf-style convenience; the result is truncated at 1024 bytes.
KVX_EXPORT void debugOutputf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when anything would receive the text: lets callers skip formatting.
KVX_EXPORT bool debugOutputEnabled();

class KVX_EXPORT DebugOutputCapture {
public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  // Everything written since construction or the last clear().
  std::string text() const;
  void clear();
  bool contains(std::string_view fragment) const { return text().find(fragment) != std::string::npos; }

  void append(std::string_view text);  // used by the sink

private:
  mutable std::mutex mutex_;
  std::string text_;
  DebugOutputCapture* outer_;
};

}  // namespace kvx::platform
