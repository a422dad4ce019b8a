#pragma once
#include "plugin/engine/IMpFlow.h"

class IDev;
class IDevFinder;

// The flow over one device object and one finder; owns neither.
class CUniversalFlow : public IMpFlow {
public:
    // Every wait of the flow lasts this many seconds at most.
    static constexpr int kWaitSeconds = 10;

    CUniversalFlow(IDevFinder* finder, IDev* dev) : m_pDevFinder(finder), m_pDev(dev) {}

    bool DevUpdate() override;
    bool DevReadVersion(uint16_t* version) override;
    bool DevErase() override;
    bool InitFwFinder(const std::string& path) override;
    bool GetFwBinVersion(uint16_t* version, bool kernelFlag) override;

    // The finder's waits for this flow's device, kWaitSeconds each.
    virtual bool WaitDevConnect();
    virtual bool WaitDevUnconnect();

private:
    bool InState(int key);
    // After a reset: wait for the hub to leave (released by a dummy removal when it stays),
    // then for it to come back.
    bool WaitReEnumeration();

    IDevFinder* m_pDevFinder;
    IDev* m_pDev;
};
