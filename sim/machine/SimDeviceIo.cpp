#include "sim/machine/SimDeviceIo.h"

#include "sim/machine/SimHubService.h"
#include "sim/machine/SimProxyDriver.h"
#include "sim/tree/SimDeviceTree.h"

namespace sim {
namespace {

constexpr uint32_t kInvalidFunction = 1;

std::u16string Upper(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return text;
}

}  // namespace

SimDeviceIo::SimDeviceIo(SimDeviceTree& tree, SimProxyDriver& driver, SimHubService& service)
    : m_tree(tree), m_driver(driver), m_service(service) {}

bool SimDeviceIo::FileDevice(plat::Handle file, plat::DEVINST& devInst) const {
    auto it = m_open.find(file);
    if (it == m_open.end() || it->second.kind != Kind::Interface) return false;
    devInst = it->second.devInst;
    return true;
}

size_t SimDeviceIo::OpenInterfaceFiles() const {
    size_t n = 0;
    for (const auto& [handle, open] : m_open) n += open.kind == Kind::Interface;
    return n;
}

uint32_t SimDeviceIo::Open(const std::u16string& path, uint32_t, plat::Handle& out) {
    out = plat::kInvalidHandle;
    const std::u16string name = Upper(path);
    if (name == Upper(std::u16string(u"\\\\.\\") + SimProxyDriver::kName)) {
        plat::Handle control = plat::kInvalidHandle;
        if (uint32_t error = m_driver.OpenControl(control)) return error;
        m_open[control] = {Kind::Control, 0, {}};
        out = control;
        return 0;
    }
    if (name.rfind(u"\\\\.\\PIPE\\", 0) == 0) {
        if (name != Upper(SimHubService::kPipeName)) return plat::err::kFileNotFound;
        plat::Handle pipe = plat::kInvalidHandle;
        if (uint32_t error = m_service.OpenPipe(pipe)) return error;
        m_open[pipe] = {Kind::Pipe, 0, {}};
        out = pipe;
        return 0;
    }
    plat::DEVINST devInst = m_tree.FindByInterfacePath(path);
    if (devInst == 0) return plat::err::kFileNotFound;
    for (const auto& [handle, open] : m_open)
        if (open.kind == Kind::Interface && open.path == name) return kSharingViolation;
    out = m_nextFile;
    m_nextFile += 4;
    m_open[out] = {Kind::Interface, devInst, name};
    return 0;
}

uint32_t SimDeviceIo::Control(plat::Handle h, uint32_t code, const void* in, uint32_t inSize, void* out,
                              uint32_t outSize, uint32_t& returned) {
    returned = 0;
    auto it = m_open.find(h);
    if (it == m_open.end()) return plat::err::kInvalidHandle;
    if (it->second.kind != Kind::Control) return kInvalidFunction;
    return m_driver.Control(h, code, in, inSize, out, outSize, returned);
}

uint32_t SimDeviceIo::Write(plat::Handle h, const void* data, uint32_t size, uint32_t& written) {
    written = 0;
    auto it = m_open.find(h);
    if (it == m_open.end()) return plat::err::kInvalidHandle;
    if (it->second.kind != Kind::Pipe) return kInvalidFunction;
    if (uint32_t error = m_service.Write(h, static_cast<const uint8_t*>(data), size)) return error;
    written = size;
    return 0;
}

void SimDeviceIo::Close(plat::Handle h) {
    auto it = m_open.find(h);
    if (it == m_open.end()) return;
    Kind kind = it->second.kind;
    m_open.erase(it);
    if (kind == Kind::Control) m_driver.CloseControl(h);
    if (kind == Kind::Pipe) m_service.ClosePipe(h);
}

}  // namespace sim
