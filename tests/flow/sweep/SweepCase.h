#pragma once
// One case of the fault sweep: a full update of the simulated hub through ZorletSim's five
// functions with one injected fault, then a power cycle and a second update without it. What
// the machine looks like after each update is read through ZorletSim_Inspect and held against
// what a firmware updater must never do.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/hub/HubFault.h"

namespace sweep {

// The hub classes and flash layouts the sweep covers.
struct HubKind {
    std::string name;  // "single", "single+check", "dual", ... with "/old" for the older class
    bool dualBank = false;
    bool selfCheck = false;
    bool oldHub = false;
};
std::vector<HubKind> AllHubKinds();

constexpr uint16_t kOldVersion = 0x0102;    // in flash when a case starts
constexpr uint16_t kImageVersion = 0x0110;  // the package's image
constexpr uint32_t kImageSize = 0x8800;     // eight full blocks and a half one

// A package folder for one hub kind: a copy of the module, "config.ini", the image. Cases of
// that kind run in it one after another.
class SweepPackage {
public:
    // `module`: the built ZorletSim; `folder`: an empty folder (with its trailing separator).
    SweepPackage(const std::string& module, const std::string& folder, const HubKind& kind);
    const HubKind& Kind() const { return m_kind; }
    const std::string& Folder() const { return m_folder; }
    std::string ModulePath() const;
    bool Ready() const { return m_ready; }

private:
    HubKind m_kind;
    std::string m_folder;
    bool m_ready = false;
};

struct CaseResult {
    bool ran = false;             // the module loaded and initialised both times
    bool firstOk = false;         // what the faulted update reported
    bool secondOk = false;        // what the update after the power cycle reported
    std::vector<std::string> violations;
    // Requests of each name (sim::HubRequestNames order) that reached the hub in the first update.
    std::vector<uint32_t> requests;
};

// Runs one case; `fault` empty: no fault; several faults separated by commas are injected
// together. `secondUpdate` false skips the power cycle and the second update (the clean run
// that counts requests). `keepFirstLog`: the first load's "info.txt" is kept as
// "info-first.txt" (the second load starts a new "info.txt").
CaseResult RunCase(const SweepPackage& pkg, const std::string& fault, bool secondUpdate = true,
                   bool keepFirstLog = false);

// Every fault of every applicable kind at every occurrence a clean update's requests give.
std::vector<std::string> FaultsFor(const std::vector<uint32_t>& requests);

}  // namespace sweep
