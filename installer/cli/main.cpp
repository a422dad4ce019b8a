// updeck-cli: the installer for terminals and scripts (Linux entry point: the arguments are
// the system's bytes, as paths are).
#include "installer/cli/CliMain.h"

int main(int argc, char** argv) { return CliMain(std::vector<std::string>(argv + 1, argv + argc)); }
