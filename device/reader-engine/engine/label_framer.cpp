#include "label_framer.h"

namespace kvx::reader {

void LabelFramer::append(char c) {
  if (discarding_) return;
  if (current_.size() >= maxBytes_) {
    discarding_ = true;
    current_.clear();
    return;
  }
  current_ += c;
}

void LabelFramer::finish(const std::function<void(std::string_view)>& label) {
  // A scanner that sends CR LF to a device set for LF: the CR is part of the
  // terminator, not of the label.
  if (terminator_ == Terminator::Lf && !current_.empty() && current_.back() == '\r') current_.pop_back();
  if (discarding_) {
    ++overlong_;
  } else if (!current_.empty()) {
    label(current_);
  }
  current_.clear();
  discarding_ = false;
}

void LabelFramer::feed(std::string_view bytes, const std::function<void(std::string_view)>& label) {
  for (char c : bytes) {
    switch (terminator_) {
      case Terminator::CrLf:
        if (sawCr_) {
          sawCr_ = false;
          if (c == '\n') {
            finish(label);
            continue;
          }
          // A CR inside the label, not a terminator.
          append('\r');
        }
        if (c == '\r') {
          sawCr_ = true;
          continue;
        }
        break;
      case Terminator::Cr:
        if (c == '\r') {
          finish(label);
          continue;
        }
        // The LF of a scanner that sends CR LF to a device set for CR: a
        // label never begins with it.
        if (c == '\n' && current_.empty() && !discarding_) continue;
        break;
      case Terminator::Lf:
        if (c == '\n') {
          finish(label);
          continue;
        }
        break;
    }
    append(c);
  }
}

}  // namespace kvx::reader
