#pragma once
// The finder's poll over the device interfaces of one class (GetInterfaceGuid): enumeration
// through plat::DeviceTree(), the filters, the comparison with the previous poll, the
// handshake with a newly opened hub, and the removal operations. The access object is the
// one registered with CRequestCMD.
#include <vector>

#include "plugin/discovery/IDevFinder.h"

class IPropertyEx;

class CUSBDevFind : public IDevFinder {
public:
    // Handshake tries after an open: ArriveAllDevs, ArriveAllDevsEx; 100 ms apart.
    static constexpr int kHandshakeTries = 50;
    static constexpr int kHandshakeTriesEx = 10;
    static constexpr uint32_t kHandshakeSleepMs = 100;

    CUSBDevFind() = default;
    ~CUSBDevFind() override = default;

    // One poll. Enumerates; compares with the known list (which becomes the present list, so
    // a failed arrival is not tried again until the hub leaves and returns or the known list
    // is emptied); closes the device and calls Remove for the first device object holding
    // each removed device instance; then, for each arrival in ascending order and each device
    // object in list order that matches it, opens it (recording form) and tries the hub's
    // vendor-command mode up to 50 times: on success calls Arrive(devInst, oldSSValue) and
    // ends the poll; after 50 failures logs and goes on with the next arrival (left open).
    void ArriveAllDevs() override;
    const plat::Guid* GetInterfaceGuid() override = 0;
    bool DummyRemove(IDev* dev) override;
    // Collects the matching arrivals into the candidate list until the first poll that finds
    // any, then hands over one candidate per call: opened (plain form) with the first device
    // object whose open succeeds, 10 handshake tries, Arrive(devInst) on success.
    void ArriveAllDevsEx() override;
    bool ForceRemove(IDev* dev) override;
    bool IsFiltered(DEVINST devInst) override;

    // The lists, for inspection.
    const std::vector<DEVINST>& Known() const { return m_vecKnown; }
    const std::vector<DEVINST>& Arrived() const { return m_vecArrived; }
    const std::vector<DEVINST>& Removed() const { return m_vecRemoved; }

protected:
    // The access object registered with CRequestCMD (null when none).
    static IPropertyEx* Access();
    // Fills the present list with the unfiltered device interfaces of GetInterfaceGuid. On an
    // enumeration failure logs and leaves every list unchanged (false).
    bool EnumAllDevs();
    // Sorts and deduplicates the present list, computes arrivals and removals against the
    // known list, and makes the present list the known one.
    void ComparePoll();
    // EnumAllDevs then ComparePoll; after a failed enumeration nothing arrived or left.
    void EnumAndCompare();
    // Closes the device and calls Remove for each removed device instance.
    void HandleRemovals();
    // Up to `tries` vendor-command-mode requests (mode 1), 100 ms after each failure.
    static bool Handshake(int tries);

    std::vector<DEVINST> m_vecKnown;
    std::vector<DEVINST> m_vecPresent;
    std::vector<DEVINST> m_vecArrived;
    std::vector<DEVINST> m_vecRemoved;
    std::vector<DEVINST> m_vecCandidate;
    int m_bFirstPass = 1;
};
