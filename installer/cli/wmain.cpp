// updeck-cli: the installer for terminals and scripts (Windows entry point, linked with
// -municode). The arguments arrive as UTF-16, so a package folder whose name the ANSI code page
// cannot hold still reaches the installer whole, as UTF-8 path text.
#include <string>
#include <vector>

#include "installer/cli/CliMain.h"
#include "platform/Text.h"

extern "C" int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg(argv[i]);
        args.push_back(plat::Utf16ToUtf8(std::u16string(arg.begin(), arg.end())));
    }
    return CliMain(args);
}
