/*
 * Runs updeck-cli from its arguments. A parse error prints the message and the usage text to
 * standard error. --version is checked before --help, and --update without --yes is refused when
 * standard input is not a terminal. Only then is the headless installer built and run, writing its
 * report to standard output and its messages to standard error.
 */
#include "installer/cli/CliMain.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "UpdeckVersion.h"
#include "installer/cli/CliOptions.h"
#include "installer/cli/HeadlessInstaller.h"
#include "platform/Console.h"

namespace {

// Asks on the terminal; anything but y or yes declines. The question goes to standard error:
// standard output carries the report (with --json nothing but the document).
bool ConfirmOnTerminal(int icCount) {
    std::fprintf(stderr, "Flash the firmware of %d IC(s)? Update one monitor at a time and keep it connected. [y/N] ",
                 icCount);
    std::fflush(stderr);
    std::string answer;
    // End of input or a read error counts as a refusal, so a closed standard input never leads to
    // flashing.
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace

int CliMain(const std::vector<std::string>& args) {
    CliOptions options;
    std::string error;
    if (!ParseCliOptions(args, options, error)) {
        std::fprintf(stderr, "updeck-cli: %s\n%s", error.c_str(), CliUsage());
        return HeadlessInstaller::kBadArguments;
    }
    if (options.version) {
        std::printf("updeck-cli %s\n", UPDECK_VERSION_STRING);
        return HeadlessInstaller::kOk;
    }
    if (options.help) {
        std::fputs(CliUsage(), stdout);
        return HeadlessInstaller::kOk;
    }
    // Refused before the installer is built, since without a terminal the confirmation question
    // could not be answered.
    if (options.update && !options.yes && !plat::StdinIsTerminal()) {
        std::fprintf(stderr, "updeck-cli: --update needs --yes when standard input is not a terminal\n");
        return HeadlessInstaller::kBadArguments;
    }
    // ConfirmOnTerminal is handed in as the installer's way to ask before flashing.
    HeadlessInstaller installer(stdout, stderr, &ConfirmOnTerminal);
    return installer.Run(options);
}
