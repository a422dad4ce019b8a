#pragma once
// The finder: keeps the device objects in step with the hubs present on the bus. Each poll
// enumerates the hub interfaces, drops what the filters reject, compares the result with the
// previous poll, removes device objects whose hub has gone and hands a newly present,
// accepted and answering hub to its device object. On top of that, timed waits for a device
// to connect or disconnect, with a countdown to the message hub's responders.
//
// The virtual operations are in their fixed slot order; do not reorder or insert. Device
// objects and filters handed to the lists are not owned by the finder (a subclass may own
// filters it creates itself). Everything runs on the caller's thread; waits sleep through
// plat::Clock().
#include <cstdint>
#include <cstddef>
#include <vector>

#include "platform/DeviceTree.h"

class IDev;
class IFilterEx;

// A configuration-manager device instance.
using DEVINST = uint32_t;

// One record of the finder's listings (ListDevice, ListAllDevPortInfo): 4136 bytes.
struct DevPortInfo {
    uint32_t dwDevInst;               // the device instance
    char16_t szHardwareIds[1024];     // hardware IDs (or the instance ID) as read, multi-string
    char16_t szLocationPaths[1024];   // location paths as read, multi-string
    char16_t szPid[5];                // the 4 characters after "PID_", NUL-terminated
    char16_t szVid[5];                // the 4 characters after "VID_", NUL-terminated
    int32_t nLevel;                   // '#' count after "USBROOT" in the first location path
    int32_t nPort;                    // the number in the last "(...)" of the first location path
    int32_t nSpeed;                   // 3 for a SuperSpeed hub, else 2
    int32_t nReserved;                // always 4
};
static_assert(sizeof(DevPortInfo) == 4136);
static_assert(offsetof(DevPortInfo, szHardwareIds) == 4);
static_assert(offsetof(DevPortInfo, szLocationPaths) == 2052);
static_assert(offsetof(DevPortInfo, szPid) == 4100);
static_assert(offsetof(DevPortInfo, szVid) == 4110);
static_assert(offsetof(DevPortInfo, nLevel) == 4120);
static_assert(offsetof(DevPortInfo, nPort) == 4124);
static_assert(offsetof(DevPortInfo, nSpeed) == 4128);
static_assert(offsetof(DevPortInfo, nReserved) == 4132);

// What WaitHidDevConnect watches: a flag some poll sets to 1 when the device is there.
struct HidConnectFlag {
    int bConnected = 0;
};

class IDevFinder {
public:
    IDevFinder() = default;
    IDevFinder(const IDevFinder&) = delete;
    IDevFinder& operator=(const IDevFinder&) = delete;

    // Slot 0.
    virtual ~IDevFinder() = default;

    // Slot 1. One poll: enumerate, compare with the previous poll, hand removals and (at
    // most one) arrival to the device objects. Default: nothing.
    virtual void ArriveAllDevs() {}

    // Slot 2. Polls seconds × 8 times through slot 1, 128 ms apart, with the countdown
    // "Wait Dev Connect" (whole seconds left) before each poll, until dev's InitDev(its slave
    // address) and IsOnline() both hold. Writes the raw line end (kind 2) and a result line
    // either way. seconds <= 0: false at once (after those two lines).
    virtual bool WaitDevConnect(IDev* dev, int seconds);
    // Slot 3. The same with the countdown "Wait Dev Unconnect" until dev's IsOffline(); no raw
    // line end.
    virtual bool WaitDevUnconnect(IDev* dev, int seconds);
    // Slot 4. Clears obj's flag, then waits like slot 2 with slot 14 as the poll until the
    // flag is 1.
    virtual bool WaitHidDevConnect(HidConnectFlag* obj, int seconds);

    // Slot 5. The device interface class to enumerate. Default: none (null).
    virtual const plat::Guid* GetInterfaceGuid() { return nullptr; }
    // Slots 6, 7: reserved.
    virtual int Reserved6() { return 0; }
    virtual int Reserved7() { return 0; }
    // Slot 8. Lists the devices attached below every non-root hub without a problem: *out
    // receives a new array of *count records (a previous array in *out is freed first; the
    // caller frees the new one with FreeList). 0 on success, 0xFFFFFFFF when there are none,
    // else the enumeration's error. Default: 0, nothing listed.
    virtual uint32_t ListAllDevPortInfo(DevPortInfo** out, uint32_t* count) {
        (void)out; (void)count;
        return 0;
    }

    // Slot 9. Appends dev to the device list (not owned).
    virtual void AddDev(IDev* dev);
    // Slot 10. Removes every entry equal to dev.
    virtual void RemoveDev(IDev* dev);
    // Slot 11. Closes the device on the access object, forgets every known hub (the next poll
    // reports each present hub as arrived again) and calls dev's Remove. Default: false.
    virtual bool DummyRemove(IDev* dev) {
        (void)dev;
        return false;
    }
    // Slot 12. WaitDevConnect with slot 13 as the poll.
    virtual bool WaitDevConnectEx(IDev* dev, int seconds);
    // Slot 13. A poll that collects the accepted arrivals once and hands over one candidate
    // per call (plain open, 10 handshake tries). Default: nothing.
    virtual void ArriveAllDevsEx() {}
    // Slot 14. Poll for HID devices: nothing in these classes.
    virtual void ArriveHidDevs() {}
    // Slot 15. Lists the maker's hubs, one record each, in a new array (freed with FreeList).
    // False when there are none. Default: false.
    virtual bool ListDevice(DevPortInfo** out, uint32_t* count) {
        (void)out; (void)count;
        return false;
    }
    // Slot 16: reserved.
    virtual bool Reserved16() { return false; }
    // Slot 17. Like DummyRemove, but resets dev's state to Offline instead of calling Remove.
    // Default: false.
    virtual bool ForceRemove(IDev* dev) {
        (void)dev;
        return false;
    }
    // Slot 18. True when a filter of the list, asked in list order, leaves devInst out.
    // Default: false.
    virtual bool IsFiltered(DEVINST devInst) {
        (void)devInst;
        return false;
    }

    // Frees an array handed out by ListDevice or ListAllDevPortInfo (null is fine).
    static void FreeList(DevPortInfo* list);

protected:
    std::vector<IDev*> m_vecDev;           // ordered, not owned
    std::vector<IFilterEx*> m_vecFilter;   // ordered; owned by whoever added them
};
