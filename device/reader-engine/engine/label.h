// One label on its way from a source to a Read.
#pragma once

#include <cstdint>
#include <string>

#include "kvx/barcode/reader_engine.h"
#include "kvx/reader/label_channel.h"

namespace kvx::reader {

struct Label {
  std::string bytes;  // device ANSI code page
  uint32_t symbology = 0;
  uint32_t dataType = 0;
  channel::Source source = channel::Source::Text;
  kvx::barcode::SystemTime time{};  // when it was read
  // kvx::platform::tickCount() when the source sent it: without
  // read-ahead, a label is kept only for a Read that was waiting by then,
  // whichever thread takes it from the inbox and when.
  uint32_t sentTick = 0;
};

}  // namespace kvx::reader
