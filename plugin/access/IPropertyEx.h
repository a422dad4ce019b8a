#pragma once
// The device access object: the plug-in's only way to a hub on the bus. One object lives for
// one call sequence of an entry point; every sender reaches it through CRequestCMD. All
// operations run on the thread of the plug-in entry point, one at a time; nothing here locks.
//
// Results: the DWORD operations return 0 for success, otherwise the system error code of the
// failed step, the status of the failed request block, 87 for a null argument, or 0xFFFFFFFF
// (switching selective suspend off failed, or the operation is not provided). The int
// operations return 1 for done and 0 for failed. No operation throws.
#include <cstdint>

// A configuration-manager device instance.
using DEVINST = uint32_t;

// A USB request block in its 64-bit layout (plugin/access/Urb.h).
struct URB;

class IPropertyEx {
public:
    static constexpr uint32_t kNotProvided = 0xFFFFFFFF;
    // ERROR_INVALID_DATA: an IN request was answered with fewer bytes than it asked for.
    static constexpr uint32_t kErrShortReply = 13;

    // Slot 0. The device is closed by the finder's removal operations and the driver unloaded
    // by VH_UnInitProxyDriver before deletion; what a device operation still holds when the
    // object goes (an open device, a hub's power saving it switched off) is released then.
    virtual ~IPropertyEx() = default;

    // Slot 1. Switches selective suspend off for `devInst` and opens it through the proxy
    // driver. Stores in *oldSSValue whether suspend was enabled before (-1) or not (0); it is
    // left alone when the switch went through the hub service. A previous open is closed first.
    // Without the proxy driver it fails with 3 before touching the power setting; an open that
    // fails after the switch-off switches power saving back on when it was on.
    // 0 = open; 0xFFFFFFFF = the switch-off failed; else the error of the failed step.
    virtual uint32_t Vq_OpenDeviceByDevInst(DEVINST devInst, int* oldSSValue) {
        (void)devInst; (void)oldSSValue;
        return kNotProvided;
    }
    // Slot 2. The same without recording the old value.
    virtual uint32_t Vq_OpenDeviceByDevInst(DEVINST devInst) {
        (void)devInst;
        return kNotProvided;
    }
    // Slot 3. Closes the device file and the proxy handle, if any; always 0. Closing a closed
    // object only logs.
    virtual uint32_t Vq_CloseDevice() { return kNotProvided; }
    // Slot 4. Installs (when needed) and opens the proxy driver. Nonzero on success.
    virtual uint32_t InitProxyDriver() = 0;
    // Slot 5. Closes the proxy driver; the last user removes its service. Nonzero on success.
    virtual uint32_t VH_UnInitProxyDriver() = 0;
    // Slot 6. A vendor request on the default pipe of the open device; `buffer` holds
    // `dwLength` bytes (IN when bit 7 of RequestType is set). 0, or the driver's error. The
    // request block's status is not examined. An IN request whose data stage brought fewer
    // than `dwLength` bytes (the count the driver writes back into the block) fails with
    // kErrShortReply and a level-3 line "VqHub_SendVDCmd -> short reply <got> of <asked>
    // bytes"; the bytes beyond are not the hub's. Four trace lines before, one after.
    virtual uint32_t Vq_SendVDCmd(uint8_t RequestType, uint8_t Request, uint16_t wValue, uint16_t wIndex,
                                  void* buffer, uint32_t dwLength, uint32_t ulTimeout) {
        (void)RequestType; (void)Request; (void)wValue; (void)wIndex; (void)buffer; (void)dwLength;
        (void)ulTimeout;
        return kNotProvided;
    }
    // Slots 7-10: not provided.
    virtual uint32_t Reserved7() { return kNotProvided; }
    virtual uint32_t Reserved8() { return kNotProvided; }
    virtual uint32_t Reserved9() { return kNotProvided; }
    virtual uint32_t Reserved10() { return kNotProvided; }
    // Slots 11-13. A control transfer from a raw 8-byte setup packet; its wLength (bytes 6-7)
    // is the transfer length. Out and In return 87 without sending when `data` is null. The
    // result is Hub_SendUrb's.
    virtual uint32_t Vq_ControlNoData(const uint8_t setup[8]) {
        (void)setup;
        return kNotProvided;
    }
    virtual uint32_t Vq_ControlOut(const uint8_t setup[8], const void* data) {
        (void)setup; (void)data;
        return kNotProvided;
    }
    virtual uint32_t Vq_ControlIn(const uint8_t setup[8], void* data) {
        (void)setup; (void)data;
        return kNotProvided;
    }
    // Slot 14. Reads the open device's descriptor (waiting a bounded time for a wake-up from
    // suspend) and stores the speed code 0-3 in *speed. 87 when speed is null.
    virtual uint32_t Vq_Speed(int* speed) {
        (void)speed;
        return kNotProvided;
    }
    // Slot 15. 1 when the hub's string descriptor 0x34 reads "VX HUB" (or "SM BUS" with
    // acceptSmBus nonzero), on a channel of its own; else 0.
    virtual int Vq_IsVxHub(DEVINST devInst, int acceptSmBus) {
        (void)devInst; (void)acceptSmBus;
        return 0;
    }
    // Slot 16. 1 when a Billboard device accepts the maker's vendor-command request; else 0.
    virtual int Vq_IsVxBB(DEVINST devInst) {
        (void)devInst;
        return 0;
    }
    // Slot 17: not provided.
    virtual int Reserved17() { return 0; }
    // Slot 18. Switches the hub's selective suspend back on. 1 done, 0 failed.
    virtual int Vq_TurnOnSS(DEVINST devInst) {
        (void)devInst;
        return 0;
    }
    // Slot 19. Switches the hub's selective suspend off, without recording. 1 done, 0 failed.
    virtual int Vq_TurnOffSS(DEVINST devInst) {
        (void)devInst;
        return 0;
    }
    // Slot 20. Passes a request block to the open device with a 5000 ms time-out. 0; the
    // driver's error when the driver request fails; the block's status when it is nonzero.
    virtual uint32_t Hub_SendUrb(URB* urb) {
        (void)urb;
        return 0;
    }
};
