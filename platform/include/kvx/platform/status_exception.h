// Structured exceptions: the way failures travel inside the libraries.
//
// A failure is a 32-bit status code, a continuable flag and at most one
// 32-bit parameter (usually the platform error number). It is raised by
// kvx::raise and caught at a library's boundary, where it becomes a returned
// or stored status code.
//
// A continuable raise may be resumed: a thread that installs a
// ContinuationHandler (an RAII scope) is asked first, and when the handler
// answers Continue, raise() simply returns and execution resumes after the
// failed call. With no handler installed, or for a non-continuable raise, or
// when the handler answers Propagate, raise() throws StatusException.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "kvx/platform/export.h"

namespace kvx {

class KVX_EXPORT StatusException : public std::exception {
public:
  StatusException(uint32_t code, bool continuable, std::optional<uint32_t> parameter);

  uint32_t code() const noexcept { return code_; }
  bool continuable() const noexcept { return continuable_; }
  // The one parameter of the raise; absent when the raise carried none.
  std::optional<uint32_t> parameter() const noexcept { return parameter_; }
  // 0 or 1, as the original exception record counts them.
  uint32_t parameterCount() const noexcept { return parameter_ ? 1u : 0u; }

  const char* what() const noexcept override { return text_.c_str(); }

private:
  uint32_t code_;
  bool continuable_;
  std::optional<uint32_t> parameter_;
  std::string text_;
};

enum class Continuation { Continue, Propagate };

// Raises `code`. Returns only when `continuable` is set and this thread's
// innermost handler answers Continue.
KVX_EXPORT void raise(uint32_t code, bool continuable = true,
                      std::optional<uint32_t> parameter = std::nullopt);

// Like raise() but never returns: used where resuming would make no sense.
[[noreturn]] KVX_EXPORT void raiseFatal(uint32_t code, std::optional<uint32_t> parameter = std::nullopt);

// Installs a handler for continuable raises on the current thread for the
// lifetime of the object. Scopes nest; the innermost one is asked.
class KVX_EXPORT ContinuationHandler {
public:
  using Handler = std::function<Continuation(const StatusException&)>;
  explicit ContinuationHandler(Handler handler);
  ~ContinuationHandler();
  ContinuationHandler(const ContinuationHandler&) = delete;
  ContinuationHandler& operator=(const ContinuationHandler&) = delete;

private:
  Handler handler_;
  ContinuationHandler* outer_;
  friend void raise(uint32_t, bool, std::optional<uint32_t>);
};

}  // namespace kvx
