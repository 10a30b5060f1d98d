// UTF-8 to 16-bit conversion on arbitrary bytes, into targets of every size.
// Checked: nothing is written outside the target, a full target is left
// untouched with both pointers where they were, the pointers only move
// within their ranges, and a roomy target never runs full.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kvx/snmp/utf8_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t targetSize = data[0];
  std::vector<unsigned char> source(data + 1, data + size);
  unsigned char* sourceEnd = source.data() + source.size();

  std::vector<unsigned short> target(targetSize + 1, 0xA5A5);
  unsigned char* from = source.data();
  unsigned short* to = target.data();
  ConversionResult result = ConvertUTF8toUCS2(&from, sourceEnd, &to, target.data() + targetSize);
  if (target[targetSize] != 0xA5A5) std::abort();
  if (from < source.data() || from > sourceEnd || to < target.data() || to > target.data() + targetSize) std::abort();
  if (result == ResultTargetFull) {
    if (from != source.data() || to != target.data()) std::abort();
    for (size_t i = 0; i < targetSize; ++i)
      if (target[i] != 0xA5A5) std::abort();
  } else if (result == ResultOk) {
    if (from != sourceEnd) std::abort();
  } else if (result != ResultSourceIncomplete) {
    std::abort();
  }
  if (static_cast<size_t>(to - target.data()) > static_cast<size_t>(from - source.data())) std::abort();

  // With room for a unit per byte the target never runs full, and the units
  // are a prefix-consistent extension of the first call.
  std::vector<unsigned short> roomy(source.size() + 1, 0);
  unsigned char* from2 = source.data();
  unsigned short* to2 = roomy.data();
  ConversionResult full = ConvertUTF8toUCS2(&from2, sourceEnd, &to2, roomy.data() + roomy.size());
  if (full == ResultTargetFull) std::abort();
  if (result != ResultTargetFull) {
    if (from2 != from || to2 - roomy.data() != to - target.data()) std::abort();
    if (std::memcmp(roomy.data(), target.data(), static_cast<size_t>(to - target.data()) * 2) != 0) std::abort();
  }
  return 0;
}
