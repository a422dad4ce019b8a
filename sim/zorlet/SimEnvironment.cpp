// The simulated plug-in's world: at the first VQ_Initialize the module builds the simulated
// machine described by "hubsim.ini" beside it and makes every platform seam use it; the hub's
// state is kept in the "State" file at every VQ_Finalize and when the module unloads.
#include <filesystem>
#include <memory>

#include "common/Msg.h"
#include "plugin/api/PluginState.h"
#include "sim/zorlet/HubSimIni.h"

namespace {

class SimEnvironment {
public:
    ~SimEnvironment() { Save(); }

    void Start(const std::string& folder) {
        if (m_machine) return;
        sim::HubSimSettings settings = sim::ReadHubSimIni(folder);
        m_statePath = settings.statePath;
        m_machine = std::make_unique<sim::SimMachine>(settings.machine);
        m_machine->Clock().SetSpeed(settings.timeScale);
        // The proxy driver's file, where the plug-in takes it in place of a carried image.
        m_machine->Files().PutFile(u"C:\\VxsUpx.sys", sim::SimMachine::ProxyDriverImage());
        std::error_code ec;
        if (!m_statePath.empty() && std::filesystem::exists(std::filesystem::u8path(m_statePath), ec) &&
            !m_machine->Hub(0).LoadState(m_statePath)) {
            CMsg::GetInstance()->Print(kLevelError, "ZorletSim", "hubsim.ini: State file %s is unreadable, ignored\n",
                                       m_statePath.c_str());
        }
        m_machine->Install();
    }

    void Save() {
        if (m_machine && !m_statePath.empty() && !m_machine->Hub(0).SaveState(m_statePath)) {
            CMsg::GetInstance()->Print(kLevelError, "ZorletSim", "State file %s cannot be written\n",
                                       m_statePath.c_str());
        }
    }

private:
    std::unique_ptr<sim::SimMachine> m_machine;
    std::string m_statePath;
};

SimEnvironment g_environment;

void StartSim(const std::string& folder) { g_environment.Start(folder); }
void StopSim() { g_environment.Save(); }

const PluginEnvironment kSimEnvironment{&StartSim, &StopSim};

struct Registration {
    Registration() { SetPluginEnvironment(&kSimEnvironment); }
} g_registration;

}  // namespace
