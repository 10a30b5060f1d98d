/*
 * Translates the engine's numeric result codes into a symbolic name and an explanation for people.
 * A single constant table feeds both functions: findEngineCode() searches it, and
 * describeEngineCode() formats what was found.
 */
#include "kvx/reader/engine_codes.h"

#include <cstdio>

namespace kvx::reader {

namespace {

// A code without a row here is described by its number alone, so a new code needs a row as well.
// Some texts quote accepted values, such as modes 1 and 2 or the record size 30, and have to
// follow when those change.
constexpr EngineCodeInfo kCodes[] = {
    {codes::kUnknownDevice, "READER_UNKNOWN_DEVICE", "no reader device of that name in the device registry"},
    {codes::kDeviceBusy, "READER_DEVICE_BUSY", "the device is open in another engine"},
    {codes::kNotOpen, "READER_NOT_OPEN", "the engine has no device open"},
    {codes::kAlreadyOpen, "READER_ALREADY_OPEN", "the engine already has a device open"},
    {codes::kBadMode, "READER_BAD_MODE", "the open mode is neither 1 (none) nor 2 (read-ahead)"},
    {codes::kBadArgument, "READER_BAD_ARGUMENT", "a required pointer is missing or a size is negative"},
    {codes::kBadReadInfo, "READER_BAD_READINFO", "the ReadInfo record's size field is not 30"},
    {codes::kReadPending, "READER_READ_PENDING", "another Read of this engine is already waiting"},
    {codes::kTimedOut, "READER_TIMED_OUT", "no label arrived in time"},
    {codes::kBufferTooSmall, "READER_BUFFER_TOO_SMALL",
     "the next label is longer than the buffer; it stays first in the queue"},
    {codes::kUnknownAttribute, "READER_UNKNOWN_ATTRIBUTE", "no attribute with that id"},
    {codes::kAttributeSize, "READER_ATTRIBUTE_SIZE", "the buffer size does not match the attribute"},
    {codes::kAttributeSetOnly, "READER_ATTRIBUTE_SET_ONLY", "the attribute can be set but not read"},
    {codes::kAttributeValue, "READER_ATTRIBUTE_VALUE", "the attribute value is out of range"},
    {codes::kSettingsFailed, "READER_SETTINGS_FAILED", "the device's settings could not be read or stored"},
    {codes::kBadLed, "READER_BAD_LED", "the LED is neither 1 (data valid) nor 2 (good read)"},
    {codes::kBadBeep, "READER_BAD_BEEP", "the beep records are missing or their count is below 1"},
    {codes::kChannelFailed, "READER_CHANNEL_FAILED", "the device's label channel could not be set up"},
    {codes::kCancelled, "READER_CANCELLED", "the Read was cancelled"},
};

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed. Null means that the code has no row.
const EngineCodeInfo* findEngineCode(uint32_t code) {
  for (const EngineCodeInfo& info : kCodes)
    if (info.code == code) return &info;
  return nullptr;
}

std::string describeEngineCode(uint32_t code) {
  // "0x", eight digits and the terminator take 11 of the 16 bytes. Code 0x1F with no row gives
  // "0x0000001F".
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", code);
  const EngineCodeInfo* info = findEngineCode(code);
  if (!info) return hex;
  return std::string(info->name) + " (" + hex + "): " + info->text;
}

}  // namespace kvx::reader
