// kvx status: what status codes mean.
//
//   kvx status CODE... [-o json]
//
// Each CODE is decimal, 0x hexadecimal, or a name the status index knows
// (TimedOut, kTimedOut, mailbox.SectionMapFailed). For each, one line:
//
//   0xC1910003 TimedOut (device API, error): Nothing was received within the time-out.
//
// with the text from the device's message resources (inserts shown as
// written, %1). With -o json, one object per code and line:
//
//   {"code":3247505411,"code_hex":"0xC1910003","code_name":"TimedOut","severity":"error",
//    "facility":401,"facility_name":"device API","text":"Nothing was received within the time-out."}
//
// A code without a text, or a name nobody has, is an error on stderr; the
// other codes are still shown, and the exit code is 1.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "commands.h"
#include "kvx/devapi/message_status.h"
#include "kvx/devapi/status.h"
#include "kvx/status_codes.h"
#include "kvx/status_index.h"
#include "number_argument.h"
#include "status_text.h"

namespace kvx::tools {
namespace {

struct StatusArguments {
  std::vector<std::string> codes;
  std::string output = "text";
};

bool looksLikeNumber(const std::string& text) {
  return !text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+');
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string json(uint32_t code, const std::string& text) {
  nlohmann::ordered_json object;
  object["code"] = code;
  object["code_hex"] = hex(code);
  const std::vector<std::string_view> names = status_index::namesOf(code);
  object["code_name"] = names.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(names.front());
  object["severity"] = status_index::severityName(kvx::severity(code));
  object["facility"] = kvx::facility(code);
  const std::string_view facility = status_index::facilityName(kvx::facility(code));
  object["facility_name"] = facility.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(facility);
  object["text"] = text;
  return object.dump();
}

// The code an argument stands for; nothing (and the reason on stderr) for a
// name nobody has.
std::optional<uint32_t> codeOf(const std::string& argument) {
  if (looksLikeNumber(argument)) return numberArgument<uint32_t>(argument, "CODE");
  uint32_t value = 0;
  if (status_index::valueOfName(argument, &value)) return value;
  std::cerr << "kvx: status: " << argument << ": no status code has this name (or several do: give group.Name)\n";
  return std::nullopt;
}

void run(const StatusArguments& args) {
  bool failed = false;
  for (const std::string& argument : args.codes) {
    const std::optional<uint32_t> code = codeOf(argument);
    if (!code) {
      failed = true;
      continue;
    }
    const StatusText text = statusText(*code);
    if (text.result != status::devapi::kSuccess) {
      std::cerr << "kvx: status: " << status_index::describe(*code) << ": "
                << (text.result == status::devapi::kMessageLibraryUnavailable
                        ? "the device's message resources can't be loaded (register them: kvx-regsvr libkvxmsgres.so)"
                        : "no message text for this code")
                << "\n";
      failed = true;
      continue;
    }
    if (args.output == "json") {
      std::cout << json(*code, text.text) << "\n";
    } else {
      std::cout << status_index::describe(*code) << ": " << text.text << "\n";
    }
  }
  if (failed) throw SilentFailure();
}

}  // namespace

void addStatusCommand(CLI::App& app) {
  auto args = std::make_shared<StatusArguments>();
  auto* status = app.add_subcommand("status", "show what status codes mean: severity, facility, name and text");
  status->add_option("CODE", args->codes, "codes: decimal, 0x hexadecimal, or a name (TimedOut, mailbox.SectionMapFailed)")
      ->required();
  status->add_option("-o,--output", args->output, "json: one JSON object per code and line")
      ->check(CLI::IsMember({"text", "json"}));
  status->callback([args] { run(*args); });
}

}  // namespace kvx::tools
