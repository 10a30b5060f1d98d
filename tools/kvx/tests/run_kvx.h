// Runs the real kvx program (KVX_PROGRAM, set by the build) with the given
// arguments, for the tests of the console's subcommands.
#pragma once

#include <string>

#include "run_program.h"

namespace kvx::test {

using KvxResult = ProgramRun;

inline KvxResult runKvx(const std::string& arguments) { return runProgram(KVX_PROGRAM, arguments); }

}  // namespace kvx::test
