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

    // Where DevUpdate reads the image's version (as GetFwBinVersion's kernelFlag); default:
    // the selector's place.
    void SetKernelFlag(bool kernelFlag) { m_bKernelFlag = kernelFlag; }

    // The update, guarded so that a failure never costs the hub its working firmware:
    //  - the image is checked first (not empty, inside the flash address space, its version
    //    readable); otherwise the update fails before the hub is touched;
    //  - a single-bank flash is written only in ROM code, after this update's erase
    //    succeeded; a hub that does not come back in ROM code after the firmware reset (or
    //    whose status cannot be read) is not written. A flash-firmware write happens only when
    //    the hub confirms, just before it, a dual-bank flash and running firmware;
    //  - after a failure the hub is found afresh (it may have restarted or lost power), so it
    //    ends the operation present; found in ROM code when no erase succeeded, it is reset
    //    into its flash firmware and waited for, so its old firmware runs again; after an
    //    erase it stays in ROM code, ready for the next update;
    //  - success only when the hub, back in its flash firmware, runs the image's version.
    bool DevUpdate() override;
    // As the interface says; after a failed read the hub is also found afresh, so one that
    // lost power or restarted meanwhile ends the operation present.
    bool DevReadVersion(uint16_t* version) override;
    bool DevErase() override;
    bool InitFwFinder(const std::string& path) override;
    bool GetFwBinVersion(uint16_t* version, bool kernelFlag) override;

    // The finder's waits for this flow's device, kWaitSeconds each.
    virtual bool WaitDevConnect();
    virtual bool WaitDevUnconnect();

private:
    bool InState(int key);
    // The image checks made before the hub is touched; logs the reason of a refusal.
    bool CheckImage(uint16_t* version);
    // Whether a hub in Flash may be written: a fresh status says dual-bank flash and running
    // firmware.
    bool FlashWriteAllowed();
    // Releases the hub and waits for it to be found again (it may be restarting); false with a
    // log line under `place` when it does not come.
    bool FindAfresh(const char* place);
    // Finds the hub afresh after a failed update; when `returnToFlash` and it runs ROM code,
    // resets it into its flash firmware and waits for it.
    void SettleAfterFailure(bool returnToFlash);
    // After a reset: wait for the hub to leave (released by a dummy removal when it stays),
    // then for it to come back.
    bool WaitReEnumeration();

    IDevFinder* m_pDevFinder;
    IDev* m_pDev;
    bool m_bKernelFlag = false;
};
