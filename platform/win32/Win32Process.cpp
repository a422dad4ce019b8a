#include <cstdlib>

#include "platform/Process.h"

namespace plat {

int RunProgram(const std::string& program, const std::string& arguments, const std::string& outPath,
               const std::string& errPath) {
    // cmd.exe strips the outer pair of quotes of a command that starts with one.
    const std::string command =
        "\"\"" + program + "\" " + arguments + " <NUL >\"" + outPath + "\" 2>\"" + errPath + "\"\"";
    return std::system(command.c_str());
}

}  // namespace plat
