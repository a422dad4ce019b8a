// The command line of updeck-cli: any arguments (any bytes) are accepted or refused with a
// reason, never half-read. What is accepted means exactly what it says: writing the options
// back as arguments and reading those again gives the same options, and an accepted
// --force-all always comes with --update.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "installer/cli/CliOptions.h"

namespace {

bool Same(const CliOptions& a, const CliOptions& b) {
    return a.package == b.package && a.update == b.update && a.forceAll == b.forceAll && a.yes == b.yes &&
           a.json == b.json && a.help == b.help && a.version == b.version;
}

std::vector<std::string> Arguments(const CliOptions& o) {
    std::vector<std::string> args;
    if (!o.package.empty()) args.insert(args.end(), {"--package", o.package});
    if (o.update) args.push_back("--update");
    if (o.forceAll) args.push_back("--force-all");
    if (o.yes) args.push_back("--yes");
    if (o.json) args.push_back("--json");
    if (o.help) args.push_back("--help");
    if (o.version) args.push_back("--version");
    return args;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) out += " [" + fuzz::Printable(a) + "]";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Mostly the program's own words, now and then any bytes.
    static const char* const kWords[] = {"--package", "--package=", "--update", "--force-all", "--yes", "-y",
                                         "--json",    "--help",     "-h",       "--version",   "",      "-"};
    std::vector<std::string> args;
    while (in.remaining_bytes() > 0 && args.size() < 12) {
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: args.push_back(in.ConsumeRandomLengthString(40)); break;
        case 1: args.push_back(std::string(in.PickValueInArray(kWords)) + in.ConsumeRandomLengthString(8)); break;
        default: args.push_back(in.PickValueInArray(kWords)); break;
        }
    }

    CliOptions options;
    std::string error;
    const bool accepted = ParseCliOptions(args, options, error);
    if (!accepted) {
        fuzz::Check(!error.empty(), "refused without a reason:" + Joined(args));
        return 0;
    }
    fuzz::Check(error.empty(), "accepted with a reason:" + Joined(args));
    fuzz::Check(!options.forceAll || options.update, "--force-all accepted without --update:" + Joined(args));
    size_t packages = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--package") ++packages, ++i;
        else if (args[i].rfind("--package=", 0) == 0) ++packages;
    }
    fuzz::Check(packages <= 1 && options.package.empty() == (packages == 0),
                "the package folder does not follow the arguments:" + Joined(args));

    const std::vector<std::string> again = Arguments(options);
    CliOptions reread;
    fuzz::Check(ParseCliOptions(again, reread, error) && Same(options, reread),
                Joined(args) + " was accepted, but its options written back (" + Joined(again) + ") read differently");
    return 0;
}
