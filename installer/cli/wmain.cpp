// updeck-cli: the installer for terminals and scripts (Windows entry point, linked with
// -municode). The arguments arrive as UTF-16, so a package folder whose name the ANSI code page
// cannot hold still reaches the installer whole, as UTF-8 path text.
#include "installer/cli/CliMain.h"
#include "platform/Text.h"

extern "C" int wmain(int argc, wchar_t** argv) {
    return CliMain(plat::ArgumentsUtf8(argc, argv));
}
