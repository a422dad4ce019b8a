#include "sim/machine/SimProxyDriver.h"

#include <cstring>

#include "platform/LittleEndian.h"
#include "sim/hub/EmulatedHub.h"
#include "sim/machine/SimProcess.h"
#include "sim/machine/SimRegistry.h"

namespace sim {
namespace {

constexpr uint32_t kRecordSize = 40;
constexpr uint32_t kUrbSize = 136;

constexpr uint32_t kInvalidFunction = 1;
constexpr uint32_t kDeviceNotConnected = 1167;

constexpr uint16_t kFunctionControlTransfer = 0x0008;
constexpr uint16_t kFunctionGetDescriptor = 0x000B;
constexpr uint16_t kFunctionVendorDevice = 0x0017;
constexpr uint32_t kFlagIn = 0x1;
constexpr uint32_t kFlagShortOk = 0x2;

using plat::le::Get16;
using plat::le::Get32;
using plat::le::Get64;
using plat::le::Put32;
using plat::le::Put64;

}  // namespace

SimProxyDriver::SimProxyDriver(const SimProcess& process, SimRegistry& registry, SimServiceManager& services,
                               FileDevice fileDevice, HubAt hubAt)
    : m_process(process),
      m_registry(registry),
      m_services(services),
      m_fileDevice(std::move(fileDevice)),
      m_hubAt(std::move(hubAt)) {}

void SimProxyDriver::WriteRefCount() {
    m_registry.SetDword(SimServiceManager::ServiceKey(kName), u"RefCount", static_cast<uint32_t>(m_controls.size()));
}

uint32_t SimProxyDriver::Load(const std::u16string&) {
    m_loaded = true;
    m_unloadPending = false;
    WriteRefCount();
    return 0;
}

bool SimProxyDriver::Unload() {
    if (!m_controls.empty()) {
        m_unloadPending = true;  // no new opens; unloads when the last handle closes
        return false;
    }
    m_loaded = false;
    return true;
}

uint32_t SimProxyDriver::OpenControl(plat::Handle& control) {
    control = plat::kInvalidHandle;
    if (!m_loaded || m_unloadPending) return plat::err::kFileNotFound;
    if (!m_process.elevated) return plat::err::kAccessDenied;  // system and administrators only
    if (static_cast<int>(m_controls.size()) >= kMaxOpens) return plat::err::kTooManyOpenFiles;
    control = m_nextControl++;
    m_controls[control] = 0;
    WriteRefCount();
    return 0;
}

void SimProxyDriver::CloseControl(plat::Handle control) {
    if (!m_controls.erase(control)) return;
    for (auto it = m_proxies.begin(); it != m_proxies.end();)
        it = it->second.control == control ? m_proxies.erase(it) : std::next(it);
    WriteRefCount();
    if (m_controls.empty() && m_unloadPending) {
        m_loaded = false;
        m_unloadPending = false;
        m_services.DriverUnloaded(kName);
    }
}

uint32_t SimProxyDriver::Control(plat::Handle control, uint32_t code, const void* in, uint32_t inSize, void* out,
                                 uint32_t outSize, uint32_t& returned) {
    returned = 0;
    if (!OwnsControl(control)) return plat::err::kInvalidHandle;
    if (code != kIoctlOpen && code != kIoctlSendUrb && code != kIoctlClose) return kInvalidFunction;
    if (!in || inSize != kRecordSize) return plat::err::kInvalidParameter;
    uint8_t record[kRecordSize];
    std::memcpy(record, in, kRecordSize);
    if (code == kIoctlOpen) {
        if (!out || outSize < kRecordSize) return plat::err::kInvalidParameter;
        if (uint32_t error = OpenDevice(control, record)) return error;
        std::memcpy(out, record, kRecordSize);
        returned = kRecordSize;
        return 0;
    }
    return code == kIoctlSendUrb ? SendUrb(record) : CloseProxy(record);
}

uint32_t SimProxyDriver::OpenDevice(plat::Handle control, uint8_t* record) {
    plat::DEVINST devInst = 0;
    if (Get32(record + 36) != 2) return plat::err::kInvalidParameter;
    if (!m_fileDevice(Get64(record + 8), devInst)) return plat::err::kInvalidHandle;
    EmulatedHub* hub = m_hubAt(devInst);
    if (!hub) return plat::err::kNotSupported;
    plat::Handle proxy = m_nextProxy;
    m_nextProxy += 0x10;
    m_proxies[proxy] = {control, devInst, hub, hub->Enumerations()};
    Put64(record + 16, proxy);
    return 0;
}

uint32_t SimProxyDriver::CloseProxy(const uint8_t* record) {
    return m_proxies.erase(Get64(record + 16)) ? 0 : plat::err::kInvalidHandle;
}

uint32_t SimProxyDriver::SendUrb(const uint8_t* record) {
    auto it = m_proxies.find(Get64(record + 16));
    if (it == m_proxies.end()) return plat::err::kInvalidHandle;
    uint8_t* urb = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(Get64(record + 24)));
    if (!urb) return plat::err::kInvalidParameter;
    const uint32_t timeoutMs = Get32(record + 32);

    SimUrbRecord seen;
    seen.function = Get16(urb + 2);
    seen.flags = Get32(urb + 0x20);
    seen.length = Get32(urb + 0x24);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(Get64(urb + 0x28)));
    seen.nullBuffer = buffer == nullptr;
    const uint8_t* tail = urb + 0x80;
    bool shortOk = (seen.flags & kFlagShortOk) != 0;
    bool in = (seen.flags & kFlagIn) != 0;

    uint8_t* setup = seen.setup;
    bool valid = Get16(urb) == kUrbSize;
    switch (seen.function) {
        case kFunctionVendorDevice:
            // Vendor type, device recipient, direction from the transfer flags; the request
            // type byte adds its own bits.
            setup[0] = static_cast<uint8_t>(0x40 | (in ? 0x80 : 0) | tail[0]);
            setup[1] = tail[1];
            std::memcpy(setup + 2, tail + 2, 4);
            valid = valid && ((setup[0] & 0x80) != 0) == in;
            break;
        case kFunctionControlTransfer:
            std::memcpy(setup, tail, 8);
            valid = valid && ((setup[0] & 0x80) != 0) == in;
            break;
        case kFunctionGetDescriptor:
            setup[0] = 0x80;
            setup[1] = 0x06;
            setup[2] = tail[2];
            setup[3] = tail[3];
            setup[4] = tail[4];
            setup[5] = tail[5];
            in = shortOk = true;  // the stack reads descriptors, short answers allowed
            break;
        default: valid = false; break;
    }
    setup[6] = static_cast<uint8_t>(seen.length);
    setup[7] = static_cast<uint8_t>(seen.length >> 8);

    uint32_t status = 0, error = 0, transferred = 0;
    if (!valid || seen.length > 0xFFFF) {
        status = seen.function == kFunctionVendorDevice || seen.function == kFunctionControlTransfer ||
                         seen.function == kFunctionGetDescriptor
                     ? kStatusInvalidParameter
                     : kStatusInvalidFunction;
        error = plat::err::kInvalidParameter;
    } else {
        Proxy& proxy = it->second;
        HubResult result = HubResult::NoDevice;
        transferred = buffer ? seen.length : 0;
        if (m_hubAt(proxy.devInst) == proxy.hub && proxy.hub->Enumerations() == proxy.enumerations)
            result = proxy.hub->ControlTransfer(setup, buffer, transferred, timeoutMs);
        switch (result) {
            case HubResult::Ok:
                if (in && !shortOk && transferred < seen.length) status = kStatusDataUnderrun;
                break;
            case HubResult::Stall: status = kStatusStall, error = plat::err::kGenFailure; break;
            case HubResult::Timeout: status = kStatusCanceled, error = plat::err::kSemTimeout; break;
            case HubResult::NoDevice: status = kStatusDeviceGone, error = kDeviceNotConnected; break;
            case HubResult::Suspended: status = kStatusNotResponding, error = plat::err::kNotReady; break;
        }
        if (error) transferred = 0;
    }
    seen.status = status;
    m_urbs.push_back(seen);
    Put32(urb + 4, status);
    Put32(urb + 0x24, transferred);
    return error;
}

}  // namespace sim
