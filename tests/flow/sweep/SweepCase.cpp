#include "tests/flow/sweep/SweepCase.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "common/VqApi.h"
#include "platform/DynamicLibrary.h"
#include "platform/Host.h"
#include "sim/hub/FirmwareImage.h"
#include "sim/zorlet/ZorletSimInspect.h"
#include "tests/host/PluginHost.h"

namespace sweep {
namespace fs = std::filesystem;
namespace {

constexpr const char* kStateFile = "hub.state";
// Virtual time a host lets pass before it looks: a restart the update started ends meanwhile.
constexpr uint32_t kSettleMs = 5000;

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string Hex4(uint32_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x.%02x", (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

int RecordNothing(int) { return 0; }

// One load of the module: initialise, update, look, finalise, unload.
struct Run {
    bool loaded = false;
    bool updated = false;
    bool looked = false;
    ZorletSimInspection before{};
    ZorletSimInspection after{};
};

bool Look(plat::LibraryHandle lib, ZorletSimInspection& out, uint32_t waitMs) {
    auto inspect = reinterpret_cast<PFN_ZorletSim_Inspect>(plat::LibrarySymbol(lib, ZORLETSIM_INSPECT_NAME));
    out = ZorletSimInspection{};
    out.cbSize = sizeof out;
    out.nWaitMs = waitMs;
    return inspect != nullptr && inspect(&out);
}

Run UpdateOnce(const SweepPackage& pkg) {
    Run run;
    PluginHost host;
    if (!host.Load(pkg.ModulePath()) || !host.Initialize()) return run;
    run.loaded = true;
    // A second reference to the same module, for the inspection function.
    plat::LibraryHandle lib = plat::LoadLibraryFile(pkg.ModulePath());
    bool lookedBefore = Look(lib, run.before, 0);
    VqFwInfo info = PluginHost::NewInfo();
    run.updated = host.UpdateFW(info, &RecordNothing);
    run.looked = lookedBefore && Look(lib, run.after, kSettleMs);
    plat::FreeLibraryHandle(lib);
    host.Finalize();
    host.Unload();
    return run;
}

size_t RequestIndex(const char* name) {
    size_t count = 0;
    const char* const* names = sim::HubRequestNames(count);
    for (size_t i = 0; i < count; ++i)
        if (std::string(names[i]) == name) return i;
    return count;
}

// What must hold after any update, whatever it reported.
void CheckResources(const HubKind& kind, const Run& run, const char* when, std::vector<std::string>& out) {
    const ZorletSimInspection& a = run.after;
    const std::string at = std::string(" after the ") + when + " update";
    if (!kind.dualBank && a.nRunningFlashChanges != 0)
        out.push_back("flash erased or written under the running firmware (" + std::to_string(a.nRunningFlashChanges) +
                      " requests)" + at);
    if (a.nOpenInterfaces != 0 || a.nProxyHandles != 0 || a.nDriverOpens != 0)
        out.push_back("left open: " + std::to_string(a.nOpenInterfaces) + " interface, " +
                      std::to_string(a.nProxyHandles) + " proxy, " + std::to_string(a.nDriverOpens) + " driver handles" +
                      at);
    // A hub that is gone keeps its setting where nobody can reach it.
    if (a.nOnBus && a.nPowerSaving != run.before.nPowerSaving)
        out.push_back(std::string("power saving left ") + (a.nPowerSaving ? "on" : "off") + at);
}

bool Runs(const ZorletSimInspection& a, uint16_t version) {
    return a.nOnBus && !a.nInRomCode && a.nRunningVersion == version;
}

std::string Running(const ZorletSimInspection& a) {
    if (!a.nOnBus) return "the hub is gone";
    if (a.nInRomCode) return "the hub runs ROM code";
    return "the hub runs " + Hex4(a.nRunningVersion);
}

}  // namespace

std::vector<HubKind> AllHubKinds() {
    std::vector<HubKind> kinds;
    for (bool old : {false, true})
        for (bool dual : {false, true})
            for (bool check : {false, true})
                kinds.push_back({std::string(dual ? "dual" : "single") + (check ? "+check" : "") + (old ? "/old" : ""),
                                 dual, check, old});
    return kinds;
}

SweepPackage::SweepPackage(const std::string& module, const std::string& folder, const HubKind& kind)
    : m_kind(kind), m_folder(folder) {
    std::error_code ec;
    fs::copy_file(fs::u8path(module), fs::u8path(ModulePath()), fs::copy_options::overwrite_existing, ec);
    std::vector<uint8_t> image = sim::MakeFirmwareImage(kImageVersion, kImageSize);
    m_ready = !ec &&
              WriteFile(folder + "config.ini", std::string("HubVID=0A1B\r\nHubPID=1234\r\nHubFWName=fw.bin\r\nPort=1\r\n"
                                                           "Level=1\r\n") +
                                                   (kind.oldHub ? "OldHubDev=1\r\n" : "")) &&
              WriteFile(folder + "fw.bin", std::string(image.begin(), image.end()));
}

std::string SweepPackage::ModulePath() const { return m_folder + "ZorletSim" + plat::LibrarySuffix(); }

CaseResult RunCase(const SweepPackage& pkg, const std::string& fault, bool secondUpdate, bool keepFirstLog) {
    const HubKind& kind = pkg.Kind();
    std::string scene = "Version=" + Hex4(kOldVersion).erase(2, 1) + "\r\nDualBank=" + (kind.dualBank ? "1" : "0") +
                        "\r\nSelfCheck=" + (kind.selfCheck ? "1" : "0") + "\r\nOldHub=" + (kind.oldHub ? "1" : "0") +
                        "\r\nState=" + kStateFile + "\r\n";
    CaseResult result;
    std::error_code ec;
    fs::remove(fs::u8path(pkg.Folder() + kStateFile), ec);
    // One "Fault" line per fault; a case may combine several, separated by commas.
    std::string faultLines;
    for (size_t at = 0; at < fault.size();) {
        size_t end = fault.find(',', at);
        if (end == std::string::npos) end = fault.size();
        faultLines += "Fault=" + fault.substr(at, end - at) + "\r\n";
        at = end + 1;
    }
    if (!WriteFile(pkg.Folder() + "hubsim.ini", scene + faultLines)) return result;

    Run first = UpdateOnce(pkg);
    if (keepFirstLog)
        fs::copy_file(fs::u8path(pkg.Folder() + "info.txt"), fs::u8path(pkg.Folder() + "info-first.txt"),
                      fs::copy_options::overwrite_existing, ec);
    if (!first.loaded || !first.looked) return result;
    result.firstOk = first.updated;
    result.requests.assign(first.after.anRequests, first.after.anRequests + ZORLETSIM_REQUEST_SLOTS);
    std::vector<std::string>& v = result.violations;
    const ZorletSimInspection& a = first.after;
    if (first.updated && !Runs(a, kImageVersion)) v.push_back("success reported, but " + Running(a));
    const bool gone = fault.find(":lost") != std::string::npos;
    const bool erased = a.anRequests[RequestIndex("EraseFlash")] != 0;
    if (!first.updated && !gone) {
        if (kind.dualBank && !Runs(a, kOldVersion) && !Runs(a, kImageVersion))
            v.push_back("failed, and no firmware runs: " + Running(a));
        if (!kind.dualBank && !erased && !Runs(a, kOldVersion))
            v.push_back("failed before any erase, but " + Running(a));
    }
    CheckResources(kind, first, "first", v);
    if (!secondUpdate) {
        result.ran = true;
        return result;
    }

    // The user power-cycles the monitor (the hub keeps its flash) and runs the update again.
    if (!WriteFile(pkg.Folder() + "hubsim.ini", scene)) return result;
    Run second = UpdateOnce(pkg);
    if (!second.loaded || !second.looked) return result;
    result.secondOk = second.updated;
    if (!second.updated || !Runs(second.after, kImageVersion))
        v.push_back(std::string("the update after a power cycle ") + (second.updated ? "succeeded" : "failed") +
                    ", and " + Running(second.after));
    CheckResources(kind, second, "second", v);
    result.ran = true;
    return result;
}

std::vector<std::string> FaultsFor(const std::vector<uint32_t>& requests) {
    static const sim::HubFaultKind kKinds[] = {sim::HubFaultKind::Stall, sim::HubFaultKind::Timeout,
                                               sim::HubFaultKind::Drop,  sim::HubFaultKind::Stay,
                                               sim::HubFaultKind::Lost,  sim::HubFaultKind::Flip,
                                               sim::HubFaultKind::Short};
    size_t count = 0;
    const char* const* names = sim::HubRequestNames(count);
    std::vector<std::string> faults;
    for (size_t i = 0; i < count && i < requests.size(); ++i) {
        for (uint32_t n = 1; n <= requests[i]; ++n) {
            for (sim::HubFaultKind kind : kKinds) {
                sim::HubFault fault{names[i], n, kind};
                if (sim::FaultApplies(fault))
                    faults.push_back(std::string(names[i]) + ":" + std::to_string(n) + ":" + sim::FaultKindName(kind));
            }
        }
    }
    return faults;
}

}  // namespace sweep
