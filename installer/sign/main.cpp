// updeck-sign: the package maker's tool (Linux entry point: the arguments are the system's
// bytes, as paths are).
#include "installer/sign/SignMain.h"

int main(int argc, char** argv) { return SignMain(std::vector<std::string>(argv + 1, argv + argc)); }
