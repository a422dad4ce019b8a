/*
 * Turns the argument list into CliOptions in one pass and stops at the first unknown or malformed
 * argument, with the message in `error`. Flags may come in any order and may repeat, except
 * --package, which may be given only once. The combination of flags is checked after the pass.
 */
#include "installer/cli/CliOptions.h"

// On failure `options` may already hold the flags seen before the bad argument.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--update") options.update = true;
        else if (a == "--force-all") options.forceAll = true;
        else if (a == "--yes" || a == "-y") options.yes = true;
        else if (a == "--json") options.json = true;
        else if (a == "--help" || a == "-h") options.help = true;
        else if (a == "--version") options.version = true;
        else if (a == "--package" || a.rfind("--package=", 0) == 0) {
            std::string value;
            if (a == "--package") {
                if (i + 1 == args.size()) {
                    error = "--package needs a folder";
                    return false;
                }
                // Takes the next argument as the folder even when it looks like a flag, so
                // "--package --json" sets the folder to "--json"; the `++i` keeps it from being
                // parsed again.
                value = args[++i];
            } else {
                // 10 is the length of "--package=", so "--package=out" gives "out".
                value = a.substr(10);
            }
            // Rejecting an empty value also keeps the emptiness test below a reliable sign that no
            // package was given yet.
            if (value.empty()) {
                error = "--package needs a folder";
                return false;
            }
            if (!options.package.empty()) {
                error = "--package given twice";
                return false;
            }
            options.package = value;
        } else {
            error = "unknown argument: " + a;
            return false;
        }
    }
    // Checked after the loop so that flag order does not matter: "--force-all --update" passes.
    if (options.forceAll && !options.update) {
        error = "--force-all needs --update";
        return false;
    }
    return true;
}

// One static string, printed after a parse error and for --help.
const char* CliUsage() {
    return "usage: updeck-cli [--package DIR] [--update] [--force-all] [--yes] [--json]\n"
           "       updeck-cli --version\n"
           "  Checks the package's signature, loads its plug-ins and shows each IC with its installed\n"
           "  and packaged firmware versions.\n"
           "  --package DIR  the package folder (default: the folder of this program)\n"
           "  --update       flash every IC that is out of date\n"
           "  --force-all    with --update: flash every IC, also those that are up to date\n"
           "  --yes          flash without asking (needed when standard input is not a terminal)\n"
           "  --json         print the final state as one JSON document and nothing else\n"
           "  --version      print the version and stop\n"
           "exit status: 0 done, 1 the survey or an update failed, 2 package refused, 3 bad arguments\n"
           "  (or --force-all could not write every IC)\n";
}
