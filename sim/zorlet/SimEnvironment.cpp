// The simulated plug-in's world: at the first VQ_Initialize the module builds the simulated
// machine described by "hubsim.ini" beside it and makes every platform seam use it; the hub's
// state is kept in the "State" file at every VQ_Finalize and when the module unloads.
#include <memory>
#include <string>

#include "common/Msg.h"
#include "plugin/api/PluginState.h"
#include "sim/zorlet/HubSimIni.h"
#include "sim/zorlet/ZorletSimInspect.h"

#if defined(_WIN32)
#define ZORLETSIM_EXPORT __declspec(dllexport)
#else
#define ZORLETSIM_EXPORT __attribute__((visibility("default")))
#endif

namespace {

constexpr const char* kPlace = "ZorletSim";

class SimEnvironment {
public:
    // At unload the message hub may already be gone: the state is kept without a word.
    ~SimEnvironment() { Save(false); }

    void Start(const std::string& folder) {
        if (m_machine) return;
        sim::HubSimSettings settings = sim::ReadHubSimIni(folder);
        m_statePath = settings.statePath;
        m_machine = std::make_unique<sim::SimMachine>(settings.machine);
        m_machine->Clock().SetSpeed(settings.timeScale);
        // The proxy driver's file, where the plug-in takes it in place of a carried image.
        m_machine->Files().PutFile(u"C:\\VxsUpx.sys", sim::SimMachine::ProxyDriverImage());
        std::string reason;
        if (!m_statePath.empty() && !m_machine->Hub(0).LoadState(m_statePath, &reason) && reason != "missing") {
            CMsg::GetInstance()->Print(kLevelError, kPlace, "hubsim.ini: State file %s is %s, ignored\n",
                                       m_statePath.c_str(), reason.c_str());
        }
        m_machine->Install();
    }

    void Save(bool log) {
        std::string reason;
        if (m_machine && !m_statePath.empty() && !m_machine->Hub(0).SaveState(m_statePath, &reason) && log) {
            CMsg::GetInstance()->Print(kLevelError, kPlace, "State file %s cannot be written: %s\n",
                                       m_statePath.c_str(), reason.c_str());
        }
    }

    bool Inspect(ZorletSimInspection& out) {
        if (!m_machine) return false;
        if (out.nWaitMs != 0) m_machine->Clock().Sleep(out.nWaitMs);
        sim::EmulatedHub& hub = m_machine->Hub(0);
        out.nOnBus = hub.OnBus() ? 1 : 0;
        out.nInRomCode = hub.InRomCode() ? 1 : 0;
        out.nRunningVersion = hub.RunningVersion();
        out.nRunningFlashChanges = hub.RunningFlashChanges();
        out.nPowerSaving = hub.PowerSavingEnabled() ? 1 : 0;
        out.nOpenInterfaces = static_cast<uint32_t>(m_machine->DeviceIo().OpenInterfaceFiles());
        out.nDriverOpens = static_cast<uint32_t>(m_machine->Driver().Opens());
        out.nProxyHandles = static_cast<uint32_t>(m_machine->Driver().ProxyHandles());
        out.nDriverLoaded = m_machine->Driver().Loaded() ? 1 : 0;
        out.nEnumerations = hub.Enumerations();
        size_t count = 0;
        const char* const* names = sim::HubRequestNames(count);
        for (size_t i = 0; i < ZORLETSIM_REQUEST_SLOTS; ++i) out.anRequests[i] = i < count ? hub.RequestCount(names[i]) : 0;
        return true;
    }

private:
    std::unique_ptr<sim::SimMachine> m_machine;
    std::string m_statePath;
};

SimEnvironment g_environment;

void StartSim(const std::string& folder) { g_environment.Start(folder); }
void StopSim() { g_environment.Save(true); }

const PluginEnvironment kSimEnvironment{&StartSim, &StopSim};

struct Registration {
    Registration() { SetPluginEnvironment(&kSimEnvironment); }
} g_registration;

}  // namespace

extern "C" ZORLETSIM_EXPORT bool ZorletSim_Inspect(ZorletSimInspection* out) {
    if (out == nullptr || out->cbSize != sizeof(ZorletSimInspection)) return false;
    return g_environment.Inspect(*out);
}
