#include "plugin/discovery/HubFind.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/Msg.h"
#include "platform/Text.h"
#include "plugin/access/IPropertyEx.h"
#include "plugin/discovery/DevProperty.h"
#include "plugin/discovery/RootHubFilter.h"
#include "plugin/discovery/U3HubFilter.h"

namespace {

constexpr uint32_t kNoDevice = 0xFFFFFFFF;

// The first string of a multi-string field.
std::u16string First(const char16_t* field, size_t chars) {
    return std::u16string(field, std::find(field, field + chars, u'\0'));
}

// Reads a multi-string property into a record field of 2048 bytes, 1024 bytes requested.
void ReadField(DEVINST devInst, const plat::DevPropKey& key, char16_t* field) {
    uint32_t type = 0;
    uint32_t size = 1024;
    // A property that cannot be read leaves the field empty.
    if (plat::DeviceTree().CmGetProperty(devInst, key, type, reinterpret_cast<uint8_t*>(field), size) !=
        plat::IDeviceTree::kCrSuccess)
        std::fill(field, field + 1024, u'\0');
}

// The (at most) 4 characters after `tag` in `text`, NUL-terminated in `out`.
void CopyAfter(const std::u16string& text, const std::u16string& tag, char16_t out[5]) {
    std::fill(out, out + 5, u'\0');
    size_t at = text.find(tag);
    if (at == std::u16string::npos) return;
    std::u16string four = text.substr(at + tag.size(), 4);
    std::copy(four.begin(), four.end(), out);
}

// The number of '#' after "USBROOT" in a location path.
int32_t LevelOf(const std::u16string& path) {
    size_t at = path.find(u"USBROOT");
    if (at == std::u16string::npos) return 0;
    return static_cast<int32_t>(std::count(path.begin() + static_cast<std::ptrdiff_t>(at), path.end(), u'#'));
}

// The decimal number between the last '(' and the ')' after it.
int32_t PortOf(const std::u16string& path) {
    size_t open = path.rfind(u'(');
    if (open == std::u16string::npos) return 0;
    int32_t port = 0;
    for (size_t i = open + 1; i < path.size() && path[i] != u')'; ++i) {
        if (path[i] < u'0' || path[i] > u'9' || port > 100000000) return 0;
        port = port * 10 + (path[i] - u'0');
    }
    return port;
}

std::string Ansi(const char16_t* text) { return plat::Utf16ToAnsi(std::u16string(text)); }

}  // namespace

CHubFind::CHubFind() : m_pRootHubFilter(new CRootHubFilter()), m_pU3HubFilter(new CU3HubFilter()) {
    m_vecFilter.push_back(m_pRootHubFilter);
    m_vecFilter.push_back(m_pU3HubFilter);
}

CHubFind::~CHubFind() {
    delete m_pRootHubFilter;
    delete m_pU3HubFilter;
}

const plat::Guid* CHubFind::GetInterfaceGuid() { return &plat::kGuidDevInterfaceUsbHub; }

bool CHubFind::ListDevice(DevPortInfo** out, uint32_t* count) {
    CMsg* msg = CMsg::GetInstance();
    msg->Print(kLevelFlow, "CHubFind::ListDevice", "ListDevice\n");
    m_vecListDev.clear();
    plat::DeviceSet set = plat::DeviceTree().GetClassDevs(*GetInterfaceGuid());
    if (!set.valid) {
        msg->Print(kLevelFlow, "CHubFind::EnumDevs", "SetupDiGetClassDevs failed %d\n", static_cast<int>(set.lastError));
        return false;
    }
    IPropertyEx* access = Access();
    for (DEVINST devInst : set.devices)
        if (access != nullptr && access->Vq_IsVxHub(devInst, 1)) m_vecListDev.push_back(devInst);
    if (m_vecListDev.empty()) return false;

    auto* records = new DevPortInfo[m_vecListDev.size()]();
    for (size_t i = 0; i < m_vecListDev.size(); ++i) {
        DevPortInfo& r = records[i];
        r.dwDevInst = m_vecListDev[i];
        ReadField(r.dwDevInst, plat::kDevPKeyHardwareIds, r.szHardwareIds);
        ReadField(r.dwDevInst, plat::kDevPKeyLocationPaths, r.szLocationPaths);
        std::u16string hwId = First(r.szHardwareIds, std::size(r.szHardwareIds));
        std::u16string path = First(r.szLocationPaths, std::size(r.szLocationPaths));
        CopyAfter(hwId, u"PID_", r.szPid);
        CopyAfter(hwId, u"VID_", r.szVid);
        r.nLevel = LevelOf(path);
        r.nPort = PortOf(path);
        bool u3 = CDevProperty::GetInstance()->IsU3Hub(r.dwDevInst);
        r.nSpeed = u3 ? 3 : 2;
        r.nReserved = 4;
        msg->Print(kLevelFlow, "CHubFind::ListDevice", "Index:%d,HwID:%s\n", static_cast<int>(i),
                   plat::Utf16ToAnsi(hwId).c_str());
        msg->Print(kLevelFlow, "CHubFind::ListDevice", u3 ? "U3 Hub\n" : "U2 Hub\n");
    }
    *out = records;
    *count = static_cast<uint32_t>(m_vecListDev.size());
    return true;
}

uint32_t CHubFind::ListAllDevPortInfo(DevPortInfo** out, uint32_t* count) {
    CMsg* msg = CMsg::GetInstance();
    const char* place = "CHubFind::ListAllDevPortInfo";
    FreeList(*out);
    *out = nullptr;
    *count = 0;
    plat::IDeviceTree& tree = plat::DeviceTree();
    plat::DeviceSet set = tree.GetClassDevs(*GetInterfaceGuid());
    if (!set.valid) {
        msg->Print(kLevelError, place, "SetupDiGetClassDevs failed %d\n", static_cast<int>(set.lastError));
        return set.lastError;
    }
    struct Attached {
        DEVINST devInst;
        std::u16string id;
    };
    std::vector<Attached> devices;
    for (DEVINST hub : set.devices) {
        std::u16string id;
        uint32_t status = 0, problem = 0;
        if (tree.CmGetDeviceId(hub, id) != plat::IDeviceTree::kCrSuccess || id.find(u"ROOT_HUB") != std::u16string::npos)
            continue;
        if (tree.CmGetNodeStatus(hub, status, problem) != plat::IDeviceTree::kCrSuccess ||
            (status & plat::IDeviceTree::kDnHasProblem) != 0)
            continue;
        DEVINST child = 0;
        for (uint32_t cr = tree.CmGetChild(hub, child); cr == plat::IDeviceTree::kCrSuccess;
             cr = tree.CmGetSibling(child, child)) {
            std::u16string childId;
            // A device whose ID cannot be read (gone meanwhile) is not listed.
            if (tree.CmGetDeviceId(child, childId) != plat::IDeviceTree::kCrSuccess) continue;
            if (childId.find(u"ROOT_HUB") == std::u16string::npos) devices.push_back({child, childId});
        }
    }
    if (devices.empty()) {
        msg->Print(kLevelError, place, "HUB Port Num: 0 -> Fail_Exit\n");
        return kNoDevice;
    }
    msg->Print(kLevelFlow, place, "HUB Port Num: %d\n", static_cast<int>(devices.size()));
    auto* records = new DevPortInfo[devices.size()]();
    for (size_t i = 0; i < devices.size(); ++i) {
        DevPortInfo& r = records[i];
        r.dwDevInst = devices[i].devInst;
        CopyAfter(devices[i].id, u"VID_", r.szVid);
        CopyAfter(devices[i].id, u"PID_", r.szPid);
        size_t n = std::min(devices[i].id.size(), std::size(r.szHardwareIds) - 1);
        std::copy(devices[i].id.begin(), devices[i].id.begin() + static_cast<std::ptrdiff_t>(n), r.szHardwareIds);
        msg->Print(kLevelFlow, place, "VID: %s, PID: %s, DevInst: 0x%x\n", Ansi(r.szVid).c_str(), Ansi(r.szPid).c_str(),
                   r.dwDevInst);
    }
    *out = records;
    *count = static_cast<uint32_t>(devices.size());
    return 0;
}
