#include <sys/wait.h>

#include <cstdlib>

#include "platform/Process.h"

namespace plat {

int RunProgram(const std::string& program, const std::string& arguments, const std::string& outPath,
               const std::string& errPath) {
    const std::string command = "'" + program + "' " + arguments + " </dev/null >'" + outPath + "' 2>'" + errPath + "'";
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace plat
