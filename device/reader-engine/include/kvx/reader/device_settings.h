// A reader device's settings, kept as values of its key under
// HKLM\Software\Velmora\ADCDevices\<device>, so that they outlive the
// processes that set them:
//
//   Grid              REG_BINARY  the 76-byte GridRecord (attribute 128)
//   TriggerEnable     REG_DWORD   attribute 129, 0xFFFFFFFF or 0
//   LaserPower        REG_DWORD   attribute 130
//   AutoGoodReadLED   REG_DWORD   attribute 131
//   AutoDataValidLED  REG_DWORD   attribute 132
//   AutoBeep          REG_DWORD   attribute 133
//   ReadAheadLimit    REG_DWORD   labels the read-ahead queue holds (1-1024, default 32)
//   SerialPort        REG_SZ      device path of a serial scanner (none: no serial scanner)
//   SerialBaud        REG_DWORD   its speed (default 9600)
//   SerialTerminator  REG_SZ      "CR", "LF" or "CRLF" (default "CR")
//   SerialAimPrefix   REG_DWORD   1: labels start with an AIM identifier
//                                 ("]E0...") that names the symbology
//
// A value that is missing, of the wrong type or the wrong size counts as
// its default: the booleans true, the grid "%s" with every symbology
// enabled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kvx/barcode/reader_engine.h"

namespace kvx::reader {

struct DeviceAttributes {
  kvx::barcode::GridRecord grid{};
  int16_t triggerEnable = -1;
  int16_t laserPower = -1;
  int16_t autoGoodReadLed = -1;
  int16_t autoDataValidLed = -1;
  int16_t autoBeep = -1;
};

kvx::barcode::GridRecord defaultGrid();
DeviceAttributes loadAttributes(std::u16string_view device);

// Store one attribute; 0 or the registry's error number.
[[nodiscard]] uint32_t storeGrid(std::u16string_view device, const kvx::barcode::GridRecord& grid);
[[nodiscard]] uint32_t storeFlag(std::u16string_view device, int32_t attributeId, int16_t value);

inline constexpr uint32_t kDefaultReadAheadLimit = 32;
inline constexpr uint32_t kMaxReadAheadLimit = 1024;
uint32_t loadReadAheadLimit(std::u16string_view device);

enum class Terminator { Cr, Lf, CrLf };
const char* terminatorName(Terminator terminator);

struct SerialSettings {
  std::string port;  // UTF-8 path
  uint32_t baud = 9600;
  Terminator terminator = Terminator::Cr;
  bool aimPrefix = false;
  // A value that was present but unusable, said in words; empty when none.
  std::string warning;
};

// The serial scanner of a device, or nothing when it has none.
std::optional<SerialSettings> loadSerialSettings(std::u16string_view device);

}  // namespace kvx::reader
