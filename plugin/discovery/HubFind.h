#pragma once
// The hub finder: polls the hub interface class, leaving out root hubs and SuperSpeed hubs
// (two filters it creates and owns), and lists hubs and the devices below them.
#include <vector>

#include "plugin/discovery/USBDevFind.h"

class CRootHubFilter;
class CU3HubFilter;

class CHubFind : public CUSBDevFind {
public:
    // Creates the root-hub filter (which takes the present host controllers now) and the
    // SuperSpeed filter, in this order.
    CHubFind();
    ~CHubFind() override;

    // The hub interface class.
    const plat::Guid* GetInterfaceGuid() override;
    // The devices attached below every hub interface that is not a root hub and has no
    // problem, one record each (instance ID in the hardware-ID field, VID and PID taken from
    // it). Frees an array *out already holds. 0 with *out and *count set; 0xFFFFFFFF when
    // there is no such device; the enumeration's error when it fails. out and count must
    // not be null.
    uint32_t ListAllDevPortInfo(DevPortInfo** out, uint32_t* count) override;
    // The hubs that carry the maker's identification string (the access object's
    // Vq_IsVxHub), one record each with IDs, location paths, level, port and speed. False
    // when there are none (nothing is handed out). out and count must not be null.
    bool ListDevice(DevPortInfo** out, uint32_t* count) override;

private:
    CRootHubFilter* m_pRootHubFilter;
    CU3HubFilter* m_pU3HubFilter;
    std::vector<DEVINST> m_vecListDev;  // the maker's hubs found by the last ListDevice
};
