// updeck-sign: the package maker's tool (Windows entry point, linked with -municode). The
// arguments arrive as UTF-16, so a package folder whose name the ANSI code page cannot hold
// reaches the tool whole, as UTF-8 path text.
#include "installer/sign/SignMain.h"
#include "platform/Text.h"

extern "C" int wmain(int argc, wchar_t** argv) {
    return SignMain(plat::ArgumentsUtf8(argc, argv));
}
