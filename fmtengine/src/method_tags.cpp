/*
 * Maps error indexes 0 to 2 to fixed texts; any other index, negative ones included, gives an
 * empty view.
 */
#include "kvx/fmtengine/method_tags.h"

namespace kvx::fmtengine {

std::u16string_view errorDescription(int32_t index) {
  static constexpr std::u16string_view kTable[] = {u"No Error", u"Unspecified Error", u"Out of Memory"};
  if (index < 0 || index >= int32_t(std::size(kTable))) return {};
  return kTable[index];
}

}  // namespace kvx::fmtengine
