#include "sim/hub/HubFault.h"

#include <charconv>

namespace sim {
namespace {
const char* const kRequestNames[] = {
    "SetVdCmd",   "GetStatus", "ReadReg",        "WriteReg",   "WriteFlash", "ReadFlash",
    "EraseFlash", "FWReset",   "Reset2Flash",    "VerifyFlash", "SetDLSlaveAddr", "BlockWrite",
    "BlockRead",  "I2CConfig", "I2CWrite",       "I2CRead",     "GetDescriptor",
};

struct KindName {
    const char* name;
    HubFaultKind kind;
};
const KindName kKinds[] = {
    {"stall", HubFaultKind::Stall}, {"timeout", HubFaultKind::Timeout}, {"drop", HubFaultKind::Drop},
    {"stay", HubFaultKind::Stay},   {"lost", HubFaultKind::Lost},       {"flip", HubFaultKind::Flip},
    {"short", HubFaultKind::Short},
};
const char* const kInRequestNames[] = {"GetStatus", "ReadReg", "ReadFlash", "BlockRead", "I2CRead", "GetDescriptor"};
}  // namespace

const char* const* HubRequestNames(size_t& count) {
    count = sizeof kRequestNames / sizeof kRequestNames[0];
    return kRequestNames;
}

bool IsHubRequestName(std::string_view name) {
    for (const char* n : kRequestNames)
        if (name == n) return true;
    return false;
}

bool IsHubInRequest(std::string_view name) {
    for (const char* n : kInRequestNames)
        if (name == n) return true;
    return false;
}

bool FaultApplies(const HubFault& fault) {
    if (!IsHubRequestName(fault.request) || fault.occurrence == 0) return false;
    switch (fault.kind) {
        case HubFaultKind::Stay:
        case HubFaultKind::Lost:
            return fault.request == "FWReset" || fault.request == "Reset2Flash";
        case HubFaultKind::Flip:
            return fault.request == "WriteFlash";
        case HubFaultKind::Short:
            return IsHubInRequest(fault.request);
        default:
            return true;
    }
}

const char* FaultKindName(HubFaultKind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind) return k.name;
    return "?";
}

bool ParseHubFault(std::string_view text, HubFault& out) {
    size_t first = text.find(':');
    if (first == std::string_view::npos) return false;
    size_t second = text.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    std::string_view count = text.substr(first + 1, second - first - 1);
    std::string_view kind = text.substr(second + 1);

    HubFault fault;
    fault.request = std::string(text.substr(0, first));
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), fault.occurrence);
    if (ec != std::errc() || end != count.data() + count.size() || count.empty()) return false;
    bool known = false;
    for (const KindName& k : kKinds) {
        if (kind == k.name) {
            fault.kind = k.kind;
            known = true;
        }
    }
    if (!known || !FaultApplies(fault)) return false;
    out = std::move(fault);
    return true;
}

bool ParseHubFaults(std::string_view text, std::vector<HubFault>& out) {
    std::vector<HubFault> faults;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(",; \t\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        if (end > pos) {
            HubFault fault;
            if (!ParseHubFault(text.substr(pos, end - pos), fault)) return false;
            faults.push_back(std::move(fault));
        }
        pos = end + 1;
    }
    out.insert(out.end(), faults.begin(), faults.end());
    return true;
}

}  // namespace sim
