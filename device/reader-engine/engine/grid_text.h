// The device-independent grid text of attribute 128, as this engine reads
// it: a template for every label the device delivers. "%s" stands for the
// label's bytes and "%%" for one '%'; every other character is copied in
// the device's ANSI code page. The default "%s" (and an empty text) leaves
// labels as they are; "[%s]" wraps them, "%s%s" doubles them, and a text
// without "%s" replaces every label by itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kvx/barcode/reader_engine.h"

namespace kvx::reader {

class GridText {
public:
  // The identity template.
  GridText();
  explicit GridText(const kvx::barcode::GridRecord& grid);

  std::string apply(std::string_view label) const;
  // The length apply() would give.
  size_t lengthFor(size_t labelLength) const;

private:
  // Literal pieces, with a label between each two.
  std::vector<std::string> pieces_;
};

}  // namespace kvx::reader
