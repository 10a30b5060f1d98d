// How `kvx log show` prints records: one line for people, or one JSON object
// per line for scripts, with the severity, facility and code named from the
// status index and the code's text from the device's message resources
// (status_text.h), the parameters as its inserts.
//
//   2026-03-04 13:05:07  thread 4121  error  registry (0x12E)  0xC12E000B SetValueFailed  0x0000001F 0x00000000  The registry value cannot be set (platform error 31).
//   {"time":"2026-03-04T13:05:07","thread":4121,"severity":"error","facility":302,
//    "facility_name":"registry","code":3241017355,"code_hex":"0xC12E000B",
//    "code_name":"SetValueFailed","parameter1":31,"parameter2":0,
//    "text":"The registry value cannot be set (platform error 31)."}
//
// Unknown facilities print as "facility 0x199" (JSON: "facility_name": null),
// codes the index does not know without a name (JSON: null), codes without
// a text (or while the message resources can't be loaded) without one
// (JSON: "text": null).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kvx/evlog.h"
#include "kvx/status_codes.h"

namespace kvx::tools {

enum class RecordFormat { Text, Json };

[[nodiscard]] std::string recordText(const evlog::EventRecord& record);
[[nodiscard]] std::string recordJson(const evlog::EventRecord& record);

// The line that says the reader fell behind: "-- 4 records lost --", or
// {"lost":4} in JSON.
[[nodiscard]] std::string lostLine(uint32_t lost, RecordFormat format);

// "err", "error", "warn", "warning", "info", "informational", "success"; empty
// when it names no severity.
[[nodiscard]] std::optional<Severity> severityArgument(std::string_view text);

// "0x12E" for a facility the index does not name, "registry (0x12E)" when it does.
[[nodiscard]] std::string facilityText(uint32_t facility);

}  // namespace kvx::tools
