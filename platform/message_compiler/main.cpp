// kvx-mc: compiles a message file into the C++ source of its message table.
//
//   kvx-mc INPUT.mc OUTPUT.cpp [--symbol NAME] [--hidden]
//
// Errors go to stderr as "INPUT.mc:LINE: error: what", and then nothing is
// written and the exit status is 1 (2 for a wrong command line).
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "kvx/platform/message_table.h"
#include "message_file.h"
#include "table_source.h"

int main(int argc, char** argv) {
  std::string input, output, symbol = kvx::platform::kMessageTableSymbol;
  bool exported = true;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--symbol" && i + 1 < argc) {
      symbol = argv[++i];
    } else if (argument == "--hidden") {
      exported = false;
    } else if (input.empty()) {
      input = argument;
    } else if (output.empty()) {
      output = argument;
    } else {
      input.clear();
      break;
    }
  }
  if (input.empty() || output.empty()) {
    std::cerr << "usage: kvx-mc INPUT.mc OUTPUT.cpp [--symbol NAME] [--hidden]\n";
    return 2;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << input << ": error: cannot be read\n";
    return 1;
  }
  std::ostringstream source;
  source << in.rdbuf();
  const kvx::platform::msgc::MessageFile file = kvx::platform::msgc::readMessageFile(source.str());
  for (const auto& error : file.errors) std::cerr << input << ":" << error.line << ": error: " << error.message << "\n";
  if (!file.errors.empty()) return 1;
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << kvx::platform::msgc::tableSource(file, symbol, exported, input.substr(input.find_last_of('/') + 1));
  out.close();
  if (!out) {
    std::cerr << output << ": error: cannot be written\n";
    return 1;
  }
  return 0;
}
