// The reader command language: one or more commands separated by ';',
// each a line of words separated by blanks, in any case.
//
//   device NAME                      the reader device of the commands that
//                                    follow (at the start: "default")
//   beep [PITCH [ON-MS [OFF-MS]]]    one beep: 2500 Hz, 100 ms by default
//   led good-read|data-valid on|off  an indicator LED
//   scanner on|off                   accept labels, or refuse them
//   trigger on|off                   the trigger-enable attribute
//   laser on|off                     the laser-power attribute
//   auto-beep on|off                 beep on every good read
//   auto-led good-read|data-valid on|off
//                                    flash the LED on every good read / valid label
//   reset                            every attribute back to a fresh device's
//
// Pitch is 1-20000 Hz, times 0-10000 ms. The whole text is checked before
// anything is carried out: a text with one bad command does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/reader/label_channel.h"

namespace kvx::readercommand {

struct DeviceCommand {
  std::u16string device;  // "default" unless a device command came first
  kvx::reader::channel::ControlRequest control{};
  std::string text;  // the command as written, for messages
};

struct ParsedCommands {
  std::vector<DeviceCommand> commands;
  uint32_t error = 0;  // 0, or codes::kUnknownCommand / kBadArgument
  std::string why;     // the offending command in words, when error
};

[[nodiscard]] ParsedCommands parseCommands(std::string_view text);

}  // namespace kvx::readercommand
