// fault-sweep: every fault the emulated hub can inject, at every occurrence of every request a
// full update sends, on single- and dual-bank hubs with and without the self-check, for the
// standard and the older hub class; each followed by a power cycle and a second update. Prints
// one row per hub kind (cases, failures reported, violations) and every violation; exits with 1
// when there is one.
//
//   fault-sweep [--module PATH] [--work DIR] [--slice] [--only KIND] [--case KIND FAULT] [--counts]
//
// --module: the ZorletSim module (default: beside this program). --work: where the package
// folders go (default: a new folder under the temporary folder, removed at the end). --slice:
// a few representative cases instead of all. --only: one hub kind. --case: one case, whose
// folder is kept with the logs of both loads ("info-first.txt", "info.txt"). --counts: only the
// requests a clean update sends.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/Host.h"
#include "tests/flow/sweep/SweepCase.h"

namespace {
namespace fs = std::filesystem;

struct Row {
    size_t cases = 0, failures = 0, violations = 0;
};

// Faults that once led an update astray (a reset the hub did not take, a status read lost after
// it, a failed erase, a dual-bank restart that did not happen, ...) and one of each kind at the
// places that matter.
const std::vector<std::pair<std::string, std::string>> kSlice = {
    {"single+check", "FWReset:1:stay"},     {"single+check", "GetStatus:3:stall"},
    {"single+check", "EraseFlash:1:stall"}, {"single+check", "WriteFlash:5:drop"},
    {"single", "WriteFlash:2:flip"},        {"single+check", "VerifyFlash:1:timeout"},
    {"single", "Reset2Flash:1:lost"},       {"dual+check", "Reset2Flash:1:stay"},
    {"dual", "WriteFlash:3:stall"},         {"single/old", "FWReset:1:stay"},
    {"single+check/old", "FWReset:1:lost"}, {"dual/old", "SetVdCmd:2:timeout"},
    {"single", "GetStatus:3:short"},
    // The reset not taken and the status after it answered short: the zero-filled rest of a
    // short status would read as ROM code and the running firmware's flash be erased.
    {"single", "FWReset:1:stay,GetStatus:3:short"},
};

std::string ProgramFolder() {
    std::string path = plat::Host().ModulePath();
    size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::string module, work, only, oneKind, oneFault;
    bool slice = false, counts = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--module" && i + 1 < argc) module = argv[++i];
        else if (a == "--work" && i + 1 < argc) work = argv[++i];
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--slice") slice = true;
        else if (a == "--counts") counts = true;
        else if (a == "--case" && i + 2 < argc) {
            oneKind = argv[++i];
            oneFault = argv[++i];
        } else {
            std::fprintf(stderr, "usage: fault-sweep [--module PATH] [--work DIR] [--slice] [--only KIND] "
                                 "[--case KIND FAULT] [--counts]\n");
            return 2;
        }
    }
    if (module.empty()) module = ProgramFolder() + "ZorletSim" + plat::LibrarySuffix();
    const bool keep = !work.empty() || !oneKind.empty();
    std::error_code ec;
    if (work.empty()) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        work = (fs::temp_directory_path() / ("updeck-sweep-" + std::to_string(stamp))).string();
    }
    if (!oneKind.empty()) only = oneKind;

    const auto start = std::chrono::steady_clock::now();
    std::map<std::string, Row> rows;
    std::vector<std::string> kindsInOrder;
    std::vector<std::string> violations;
    Row total;
    for (const sweep::HubKind& kind : sweep::AllHubKinds()) {
        if (!only.empty() && kind.name != only) continue;
        std::string leaf = kind.name;
        for (char& c : leaf)
            if (c == '+' || c == '/') c = '-';
        const std::string folder = work + "/" + leaf;
        fs::create_directories(fs::u8path(folder), ec);
        sweep::SweepPackage pkg(module, folder + "/", kind);
        if (!pkg.Ready()) {
            std::fprintf(stderr, "fault-sweep: cannot set up %s from %s\n", folder.c_str(), module.c_str());
            return 2;
        }
        std::vector<std::string> faults;
        if (!oneFault.empty()) {
            faults = {oneFault};
        } else if (slice) {
            for (const auto& [k, f] : kSlice)
                if (k == kind.name) faults.push_back(f);
            if (faults.empty()) continue;
        } else {
            // A clean update tells which requests an update sends, and how often.
            sweep::CaseResult clean = sweep::RunCase(pkg, "", false);
            if (!clean.ran) {
                std::fprintf(stderr, "fault-sweep: the module does not load from %s\n", pkg.ModulePath().c_str());
                return 2;
            }
            faults = sweep::FaultsFor(clean.requests);
            faults.insert(faults.begin(), "");
            if (counts) {
                size_t n = 0;
                const char* const* names = sim::HubRequestNames(n);
                std::printf("%s:", kind.name.c_str());
                for (size_t i = 0; i < n; ++i)
                    if (clean.requests[i] != 0) std::printf(" %s %u", names[i], clean.requests[i]);
                std::printf("\n");
                continue;
            }
        }
        Row& row = rows[kind.name];
        kindsInOrder.push_back(kind.name);
        for (const std::string& fault : faults) {
            sweep::CaseResult r = sweep::RunCase(pkg, fault, true, !oneFault.empty());
            ++row.cases;
            if (!r.ran) r.violations.push_back("the module did not load or initialise");
            if (!r.firstOk) ++row.failures;
            row.violations += r.violations.size();
            for (const std::string& v : r.violations)
                violations.push_back(kind.name + " " + (fault.empty() ? "(no fault)" : fault) + ": " + v);
        }
        total.cases += row.cases;
        total.failures += row.failures;
        total.violations += row.violations;
    }
    if (counts) return 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("%-18s %8s %10s %11s\n", "hub", "cases", "failures", "violations");
    for (const std::string& name : kindsInOrder) {
        const Row& r = rows[name];
        std::printf("%-18s %8zu %10zu %11zu\n", name.c_str(), r.cases, r.failures, r.violations);
    }
    std::printf("%-18s %8zu %10zu %11zu\n", "total", total.cases, total.failures, total.violations);
    std::printf("(%.1f s; failures: first updates that reported failure)\n", seconds);
    for (const std::string& v : violations) std::printf("VIOLATION %s\n", v.c_str());
    if (!keep) fs::remove_all(fs::u8path(work), ec);
    else std::printf("package folders kept in %s\n", work.c_str());
    return total.violations == 0 && total.cases != 0 ? 0 : 1;
}
