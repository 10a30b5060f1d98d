// How `kvx connect` prints a received message: one line each.
//
// For people: a message of a stream connection as it came; a label as
// "[SYMBOLOGY] text", with control characters shown as escapes (\r, \n, \t,
// \xHH) so that a wedge preamble or postamble such as CR stays on the
// label's line. With -o json: one JSON object per line with the text as it
// came and the connection ID, and for labels the symbology and data type,
// by name and by code.
#pragma once

#include <string>

#include "kvx/devapi/input_record.h"

namespace kvx::tools {

enum class ConnectOutput { People, Json };

std::string messageLine(const devapi::InputRecord& record, ConnectOutput output);

}  // namespace kvx::tools
