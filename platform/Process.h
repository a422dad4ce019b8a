#pragma once
// Running another program (for tests and tools).
#include <string>

namespace plat {

// Runs `program` with `arguments` (each passed as one argument), standard output and standard
// error written to the files `outPath` and `errPath` and standard input empty. Returns the
// program's exit status, or -1 when it could not be run.
int RunProgram(const std::string& program, const std::string& arguments, const std::string& outPath,
               const std::string& errPath);

}  // namespace plat
