// What one receive on a connection produced.
#pragma once

#include <cstdint>

namespace kvx::devapi {

struct ReceiveOutcome {
  enum class Kind {
    Message,  // the message is in the record's data field
    Failure,  // see detail
    Nothing,  // cancelled or closing: no result is delivered
  };
  Kind kind = Kind::Nothing;
  uint32_t detail = 0;

  static ReceiveOutcome message() { return {Kind::Message, 0}; }
  static ReceiveOutcome failure(uint32_t detail) { return {Kind::Failure, detail}; }
  static ReceiveOutcome nothing() { return {Kind::Nothing, 0}; }
};

}  // namespace kvx::devapi
