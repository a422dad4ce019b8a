#include "plugin/discovery/DevProperty.h"

#include <string>

#include "common/Msg.h"

CDevProperty* CDevProperty::GetInstance() {
    static CDevProperty instance;  // thread-safe one-time initialisation
    return &instance;
}

void CDevProperty::ReadInto(plat::DEVINST devInst, const plat::DevPropKey& key, std::u16string& buffer) {
    buffer.assign(kBufferChars, u'\0');
    uint32_t type = 0;
    // The system is handed the character count as its byte size: at most 1024 bytes arrive.
    uint32_t size = static_cast<uint32_t>(kBufferChars);
    // A value too long for the buffer leaves it zero-filled at the length the system asked
    // for; any other failure reads as empty.
    const uint32_t cr =
        plat::DeviceTree().CmGetProperty(devInst, key, type, reinterpret_cast<uint8_t*>(buffer.data()), size);
    if (cr != plat::IDeviceTree::kCrSuccess && cr != plat::IDeviceTree::kCrBufferSmall) size = 0;
    buffer.resize(size, u'\0');
}

void CDevProperty::ReadMultiSz(plat::DEVINST devInst, const plat::DevPropKey& key) {
    ReadInto(devInst, key, m_wstrBuf);
    SplitMultiSz();
}

void CDevProperty::SplitMultiSz() {
    m_lstStr.clear();
    size_t pos = 0;
    while (pos < m_wstrBuf.size()) {
        size_t nul = m_wstrBuf.find(u'\0', pos);
        if (nul == std::u16string::npos) break;  // an unterminated rest is dropped
        m_lstStr.push_back(m_wstrBuf.substr(pos, nul - pos + 1));
        pos = nul + 1;
        if (pos < m_wstrBuf.size() && m_wstrBuf[pos] == u'\0') break;  // the multi-string's end
    }
}

namespace {
bool AnyContains(const std::vector<std::u16string>& list, const std::u16string& text) {
    for (const std::u16string& entry : list)
        if (entry.find(text) != std::u16string::npos) return true;
    return false;
}
}  // namespace

bool CDevProperty::IsU3Hub(plat::DEVINST devInst) {
    ReadMultiSz(devInst, plat::kDevPKeyCompatibleIds);
    return AnyContains(m_lstStr, u"USB30_HUB");
}

bool CDevProperty::HasHardwareId(plat::DEVINST devInst, const std::u16string& text) {
    ReadMultiSz(devInst, plat::kDevPKeyHardwareIds);
    return AnyContains(m_lstStr, text);
}

std::u16string CDevProperty::GetLocationPath(plat::DEVINST devInst) {
    std::u16string buffer;
    ReadInto(devInst, plat::kDevPKeyLocationPaths, buffer);
    return std::u16string(buffer.c_str());
}

bool CDevProperty::IsPortLevel(int level, plat::DEVINST devInst, const std::u16string& portText) {
    ReadMultiSz(devInst, plat::kDevPKeyLocationPaths);
    if (!IsLevelNum(level)) return false;
    if (level == 1) return true;
    // The path's tail, terminator included, against the port text: as long as the port text
    // is, so that ports of two or more digits compare as well as ports of one.
    for (const std::u16string& entry : m_lstStr)
        if (entry.size() >= portText.size() && entry.compare(entry.size() - portText.size(), portText.size(), portText) == 0)
            return true;
    return false;
}

bool CDevProperty::IsLevelNum(int level) {
    std::u16string first = m_lstStr.empty() ? std::u16string() : std::u16string(m_lstStr.front().c_str());
    std::string narrow;
    for (char16_t c : first) narrow.push_back(static_cast<char>(c & 0xFF));
    CMsg::GetInstance()->Print(kLevelDetail, "CDevProperty::IsLevelNum", "Current device location path is%s\n",
                               narrow.c_str());
    const std::u16string group = u"#USB(";
    int count = 0;
    for (size_t pos = first.find(group); pos != std::u16string::npos; pos = first.find(group, pos + group.size()))
        ++count;
    return count == level;
}
