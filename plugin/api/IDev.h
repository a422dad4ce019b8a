#pragma once
// The device interface: the one set of operations through which discovery, the matchers and
// the update flow handle a device object, and the data every device object carries.
//
// The virtual operations below are in their fixed slot order; do not reorder or insert. Each
// body given here is the neutral default (IDev.cpp) that the exported CDev keeps and that the
// hub device classes override where they talk to a hub. bool results: true = success or yes.
// u32 results of slots 38-42: 0 = success, otherwise the access layer's error code.
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

class CState;
class IFwFinder;
class IMatch;

class IDev {
public:
    // Every field zero, null or empty.
    IDev() = default;
    // Copies every field: the image buffer byte for byte, the matcher list as the same
    // (shared) pointers, the state, image reader and master pointers as they are.
    IDev(const IDev&) = default;
    IDev& operator=(const IDev&) = default;

    // Slot 0. Frees the image buffer and the matcher list's nodes; frees neither the image
    // reader, the master, the matchers nor the state.
    virtual ~IDev();

    // Slots 1-3: the current state (default: none), and the state table entry for a key
    // (StateKey, plugin/engine/State.h; default: null).
    virtual void SetState(CState* state);
    virtual CState* GetState();
    virtual CState* FindState(int key);

    // Slots 4-9: stored data. SetFwBuf replaces the image buffer with a copy of `buf`.
    // GetFwFinder returns the image reader without passing ownership.
    virtual void SetMaster(IDev* master);
    virtual IDev* GetMaster();
    virtual void SetSlaveAddr(uint8_t addr);
    virtual void SetFwBuf(const std::vector<uint8_t>& buf);
    virtual void SetFwLength(uint32_t length);
    virtual IFwFinder* GetFwFinder();

    // Slots 10-12: the (vid, pid) pairs the hub may have. GetVidPid answers the pair at
    // *index, false when the index is not below the count (default: false).
    virtual void AddVidPid(int pid, int vid);
    virtual void RemoveVidPid(int pid, int vid);
    virtual bool GetVidPid(int* pid, int* vid, const uint32_t* index);

    // Slots 13-17: where the hub sits. GetLevel/GetPort default to -1, GetLocation to empty.
    virtual void SetLocation(const char16_t* location);
    virtual void SetTopo(int level, int port);
    virtual std::u16string GetLocation();
    virtual int GetLevel();
    virtual int GetPort();

    // Slots 18-22: flash operations, forwarded to the current state by the hub classes
    // (ForceReset2Rom resets whatever the state). Default: false.
    virtual bool ForceReset2Rom();
    virtual bool Reset2Rom();
    virtual bool Reset2Flash();
    virtual bool WriteFlash();
    virtual bool CheckFlash();

    // Slot 23: probes the hub for ROM code and moves `target`'s state (Unknown only).
    virtual void JudgeCodeMode(IDev* target);
    // Slot 24: replaces the image reader with one for `path` (ANSI code page).
    virtual void CreateFwFinder(const std::string& path);
    // Slots 25-28. Default: false.
    virtual bool DevReadVersion(uint16_t* version);
    virtual bool DevErase();
    virtual bool IsOnline();
    virtual bool IsOffline();

    // Slots 29-31: discovery reports that the hub was opened (the first form with the
    // selective-suspend setting found before) or has gone. Default: false.
    virtual bool Arrive(uint32_t devInst, uint32_t oldSSValue);
    virtual bool Arrive(uint32_t devInst);
    virtual bool Remove();

    // Slots 32-34. InitDev/UnInitDev default to true.
    virtual bool InitDev(uint8_t slaveAddr);
    virtual bool UnInitDev(uint8_t addr);
    virtual bool IsSameDevInst(uint32_t devInst);

    // Slot 35. Reversed sense in the hub classes: true when the request FAILED.
    virtual bool SetDLSlaveAddr(uint8_t mode, uint8_t bySlaveAddr);

    // Slots 36, 37: reserved, do nothing in every class.
    virtual void Reserved36();
    virtual void Reserved37();

    // Slots 38-42: raw hub requests. Default: 0xFFFFFFFF. VendorBlockWrite takes at most 61
    // data bytes.
    virtual uint32_t VendorBlockWrite(const uint8_t* first, uint8_t second, uint16_t word, const void* data,
                                      uint8_t n, uint32_t timeout);
    virtual uint32_t VendorBlockRead(const uint8_t* first, uint8_t second, uint16_t word, void* data, uint8_t n,
                                     uint32_t timeout);
    virtual uint32_t I2CConfigImpl(uint8_t p1, uint8_t p2, uint8_t p3);
    virtual uint32_t I2CWriteImpl(uint32_t address, const void* data, uint16_t n);
    virtual uint32_t I2CReadImpl(uint32_t address, void* data, uint16_t n);

    // Slot 43: the version stored in the image buffer (kernelFlag selects the kernel version).
    virtual bool GetVersionFromBuf(uint16_t* version, int kernelFlag);
    // Slot 44: whether every matcher of the list accepts devInst. Default: false.
    virtual bool IsMatch(uint32_t devInst);
    // Slot 45: makes Offline current whatever the state (hub classes; default: nothing).
    virtual void ResetState();

    // Plain accessors of the data (not slots).
    const std::vector<uint8_t>& GetFwBuf() const { return m_vecFwBuf; }
    // Replaces the image buffer by `buf`'s own storage, so a large image is never held twice
    // (the update flow's load); `buf` is left empty.
    void TakeFwBuf(std::vector<uint8_t>&& buf) { m_vecFwBuf = std::move(buf); }
    uint8_t GetSlaveAddr() const { return m_bySlaveAddr; }
    uint8_t GetSlaveAddr2() const { return m_bySlaveAddr2; }
    uint32_t GetFlashBase() const { return m_dwFlashBase; }
    const std::list<IMatch*>& GetMatchers() const { return m_lstMatch; }

protected:
    CState* m_pCurState = nullptr;       // not owned; the hub classes point it into their table
    IFwFinder* m_pFwFinder = nullptr;    // the hub classes own it; IDev does not free it
    uint32_t m_nFwLength = 0;            // set by SetFwLength; nothing reads it
    std::vector<uint8_t> m_vecFwBuf;     // the image to write; its size is the image size
    uint8_t m_bySlaveAddr = 0;           // passed to InitDev by the hub classes
    uint8_t m_bySlaveAddr2 = 0;          // passed to UnInitDev by the update flow
    IDev* m_pMaster = nullptr;           // not owned
    uint32_t m_dwFlashBase = 0;          // flash offset of the image's first byte
    std::list<IMatch*> m_lstMatch;       // not owned; asked in order by IsMatch
};
