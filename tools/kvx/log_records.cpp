/*
 * Renders event log records as spaced text or as JSON objects, one line each. Both forms draw on
 * the same helpers for time, names and message. They differ when the status index has no name: the
 * text form omits it or falls back to the number, while JSON writes null.
 */
#include "log_records.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "kvx/status_index.h"
#include "status_text.h"

namespace kvx::tools {
namespace {

std::string hex(uint32_t value, int digits) {
  char text[16];
  // `digits` is a minimum width: a larger value is printed in full, and eight digits still fit the
  // buffer.
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string timeText(const evlog::EventRecord& r, char separator) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", r.fullYear(), r.month(), unsigned{r.day},
                separator, unsigned{r.hour}, unsigned{r.minute}, unsigned{r.second});
  return text;
}

// A code can have several names; the first one is used. The returned view is a copy, so it doesn't
// depend on the local vector.
std::string_view codeName(uint32_t code) {
  const std::vector<std::string_view> names = status_index::namesOf(code);
  return names.empty() ? std::string_view() : names.front();
}

// The device's text of the record's code with its parameters, on one line.
std::string messageText(const evlog::EventRecord& r) {
  std::string text = recordStatusText(r.code, r.parameter1, r.parameter2).text;
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

}  // namespace

std::string facilityText(uint32_t facility) {
  const std::string_view name = status_index::facilityName(facility);
  return name.empty() ? "facility " + hex(facility, 3) : std::string(name) + " (" + hex(facility, 3) + ")";
}

std::string recordText(const evlog::EventRecord& r) {
  const std::string_view name = codeName(r.code);
  const std::string text = messageText(r);
  // Two spaces separate the columns, and an empty name or message takes its separator with it, so
  // the line has no trailing blanks.
  return timeText(r, ' ') + "  thread " + std::to_string(r.threadId) + "  " +
         std::string(status_index::severityName(kvx::severity(r.code))) + "  " + facilityText(kvx::facility(r.code)) +
         "  " + hex(r.code, 8) + (name.empty() ? "" : " " + std::string(name)) + "  " + hex(r.parameter1, 8) + " " +
         hex(r.parameter2, 8) + (text.empty() ? "" : "  " + text);
}

std::string recordJson(const evlog::EventRecord& r) {
  // The ordered variant prints keys in the order they are assigned here; plain nlohmann::json
  // would sort them.
  nlohmann::ordered_json json;
  json["time"] = timeText(r, 'T');
  json["thread"] = r.threadId;
  json["severity"] = status_index::severityName(kvx::severity(r.code));
  json["facility"] = kvx::facility(r.code);
  const std::string_view facility = status_index::facilityName(kvx::facility(r.code));
  // A default-constructed value is null, so the key is present even without a name.
  json["facility_name"] = facility.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(facility);
  json["code"] = r.code;
  json["code_hex"] = hex(r.code, 8);
  const std::string_view name = codeName(r.code);
  json["code_name"] = name.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(name);
  json["parameter1"] = r.parameter1;
  json["parameter2"] = r.parameter2;
  const std::string text = messageText(r);
  json["text"] = text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
  // dump() throws if a string isn't valid UTF-8.
  return json.dump();
}

std::string lostLine(uint32_t lost, RecordFormat format) {
  // A number needs no escaping, so the object is built by hand. Its `lost` key, which no record
  // has, tells it apart.
  if (format == RecordFormat::Json) return "{\"lost\":" + std::to_string(lost) + "}";
  return "-- " + std::to_string(lost) + (lost == 1 ? " record" : " records") + " lost --";
}

// Matching is exact, so "ERR" gives nullopt, which the caller turns into a usage error.
std::optional<Severity> severityArgument(std::string_view text) {
  if (text == "err" || text == "error") return Severity::Error;
  if (text == "warn" || text == "warning") return Severity::Warning;
  if (text == "info" || text == "informational") return Severity::Informational;
  if (text == "success") return Severity::Success;
  return std::nullopt;
}

}  // namespace kvx::tools
