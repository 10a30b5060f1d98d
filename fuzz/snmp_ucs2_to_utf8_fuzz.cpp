// 16-bit to UTF-8 conversion on arbitrary units, into targets of every size.
// Checked: nothing is written outside the target, the source always ends at
// its end, a short target gets a prefix of the full conversion, and the
// full conversion converts back to exactly the original units (unpaired
// surrogates included).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kvx/snmp/utf8_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t targetSize = data[0];
  std::vector<unsigned short> units((size - 1) / 2);
  if (!units.empty()) std::memcpy(units.data(), data + 1, units.size() * 2);
  const unsigned short* unitsEnd = units.data() + units.size();

  std::vector<unsigned char> full(units.size() * 3 + 1);
  unsigned short* from = units.data();
  unsigned char* to = full.data();
  if (ConvertUCS2toUTF8(&from, unitsEnd, &to, full.data() + full.size()) != ResultOk) std::abort();
  if (from != unitsEnd) std::abort();
  size_t fullLength = static_cast<size_t>(to - full.data());

  std::vector<unsigned char> small(targetSize + 1, 0xA5);
  from = units.data();
  to = small.data();
  ConversionResult result = ConvertUCS2toUTF8(&from, unitsEnd, &to, small.data() + targetSize);
  if (small[targetSize] != 0xA5 || from != unitsEnd) std::abort();
  size_t written = static_cast<size_t>(to - small.data());
  if (written > targetSize || std::memcmp(small.data(), full.data(), written) != 0) std::abort();
  if ((result == ResultOk) != (written == fullLength)) std::abort();

  std::vector<unsigned short> back(fullLength + 1);
  unsigned char* bytes = full.data();
  unsigned short* out = back.data();
  if (ConvertUTF8toUCS2(&bytes, full.data() + fullLength, &out, back.data() + back.size()) != ResultOk) std::abort();
  if (static_cast<size_t>(out - back.data()) != units.size()) std::abort();
  if (!units.empty() && std::memcmp(back.data(), units.data(), units.size() * 2) != 0) std::abort();
  return 0;
}
