// Cuts the byte stream of a serial scanner into labels.
//
// A label ends at the terminator (CR, LF or CR LF). A terminator may arrive
// split over two reads, and so may a label. A scanner that ends labels with
// CR LF is understood by a device set for CR or for LF too. Empty labels are
// skipped.
// A label that grows past `maxBytes` before its terminator is dropped whole,
// counted in overlong(), and the stream resumes after its terminator.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "kvx/reader/device_settings.h"

namespace kvx::reader {

class LabelFramer {
public:
  LabelFramer(Terminator terminator, size_t maxBytes) : terminator_(terminator), maxBytes_(maxBytes) {}

  // Feeds bytes; calls `label` once per complete label, in order.
  void feed(std::string_view bytes, const std::function<void(std::string_view)>& label);

  size_t overlong() const { return overlong_; }
  // Forgets a label not yet ended (the line was lost); keeps the count.
  void reset() {
    current_.clear();
    discarding_ = false;
    sawCr_ = false;
  }
  // Bytes of a label not yet ended.
  size_t pending() const { return current_.size(); }

private:
  void append(char c);
  void finish(const std::function<void(std::string_view)>& label);

  Terminator terminator_;
  size_t maxBytes_;
  std::string current_;
  bool discarding_ = false;  // the current label is over the limit
  bool sawCr_ = false;       // CRLF only: a CR that may start the terminator
  size_t overlong_ = 0;
};

}  // namespace kvx::reader
