#include "sim/machine/SimWmi.h"

#include "sim/machine/SimProcess.h"

namespace sim {
namespace {

constexpr int32_t kInvalidClass = static_cast<int32_t>(0x80041010);
constexpr int32_t kInvalidNamespace = static_cast<int32_t>(0x8004100E);

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

std::u16string UpperText(std::u16string text) {
    for (char16_t& c : text) c = Upper(c);
    return text;
}

void SkipBlanks(const std::u16string& text, size_t& at) {
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
}

// Reads the next word (letters, digits, underscore, '*').
std::u16string Word(const std::u16string& text, size_t& at) {
    SkipBlanks(text, at);
    size_t start = at;
    while (at < text.size() && (text[at] == u'_' || text[at] == u'*' || (text[at] >= u'0' && text[at] <= u'9') ||
                                (Upper(text[at]) >= u'A' && Upper(text[at]) <= u'Z')))
        ++at;
    return UpperText(text.substr(start, at - start));
}

class SimWmiEnumerator final : public plat::IWmiEnumerator {
public:
    SimWmiEnumerator(SimWmi& wmi, std::vector<SimPowerDevice> matches) : m_wmi(wmi), m_matches(std::move(matches)) {}
    int32_t Next(plat::WmiPowerEnable& object) override {
        if (m_next >= m_matches.size()) return plat::hr::kFalse;
        const SimPowerDevice& device = m_matches[m_next++];
        object.instanceName = device.instanceId + u"_0";
        object.enable = device.enabled();
        return plat::hr::kOk;
    }
    int32_t PutEnable(bool enable) override {
        if (m_next == 0) return plat::hr::kFail;
        return m_wmi.Put(m_matches[m_next - 1], enable);
    }

private:
    SimWmi& m_wmi;
    std::vector<SimPowerDevice> m_matches;
    size_t m_next = 0;
};

class SimWmiServices final : public plat::IWmiServices {
public:
    explicit SimWmiServices(SimWmi& wmi) : m_wmi(wmi) {}
    int32_t SetProxyBlanket() override { return plat::hr::kOk; }
    int32_t ExecQuery(const std::u16string& wql, std::unique_ptr<plat::IWmiEnumerator>& enumerator) override {
        enumerator.reset();
        std::vector<SimPowerDevice> matches;
        int32_t hr = m_wmi.Run(wql, matches);
        if (hr == plat::hr::kOk) enumerator = std::make_unique<SimWmiEnumerator>(m_wmi, std::move(matches));
        return hr;
    }

private:
    SimWmi& m_wmi;
};

class SimWmiLocator final : public plat::IWmiLocator {
public:
    SimWmiLocator(SimWmi& wmi, int32_t failConnect) : m_wmi(wmi), m_failConnect(failConnect) {}
    int32_t ConnectServer(const std::u16string& ns, std::unique_ptr<plat::IWmiServices>& services) override {
        services.reset();
        if (m_failConnect) return m_failConnect;
        if (UpperText(ns) != u"ROOT\\WMI") return kInvalidNamespace;
        services = std::make_unique<SimWmiServices>(m_wmi);
        return plat::hr::kOk;
    }

private:
    SimWmi& m_wmi;
    int32_t m_failConnect;
};

}  // namespace

SimWmi::SimWmi(const SimProcess& process, DeviceSource devices) : m_process(process), m_devices(std::move(devices)) {}

int32_t SimWmi::ComInitialize() { return m_comDepth++ == 0 ? plat::hr::kOk : plat::hr::kFalse; }

void SimWmi::ComUninitialize() {
    if (m_comDepth > 0) --m_comDepth;
}

int32_t SimWmi::InitializeSecurity() {
    if (m_securitySet) return plat::hr::kRpcTooLate;
    m_securitySet = true;
    return plat::hr::kOk;
}

int32_t SimWmi::CreateLocator(std::unique_ptr<plat::IWmiLocator>& locator) {
    locator.reset();
    if (m_comDepth == 0) return static_cast<int32_t>(0x800401F0);  // COM not initialised
    locator = std::make_unique<SimWmiLocator>(*this, failConnect);
    return plat::hr::kOk;
}

bool SimWmi::ParseString(const std::u16string& text, size_t& at, std::u16string& value) {
    if (at >= text.size() || (text[at] != u'"' && text[at] != u'\'')) return false;
    const char16_t quote = text[at++];
    value.clear();
    while (at < text.size()) {
        char16_t c = text[at++];
        if (c == quote) return true;
        if (c == u'\\') {
            if (at >= text.size()) return false;
            char16_t next = text[at++];
            if (next != u'\\' && next != u'"' && next != u'\'') return false;  // not a WQL escape
            c = next;
        }
        value.push_back(c);
    }
    return false;
}

bool SimWmi::Like(const std::u16string& text, const std::u16string& pattern) {
    // Iterative matching with backtracking to the last '%'.
    size_t t = 0, p = 0, starP = std::u16string::npos, starT = 0;
    auto matchOne = [&](size_t& pi, char16_t c) -> bool {
        if (pattern[pi] == u'_') {
            ++pi;
            return true;
        }
        if (pattern[pi] == u'[') {
            size_t close = pattern.find(u']', pi + 1);
            if (close == std::u16string::npos) return false;
            size_t i = pi + 1;
            bool negate = i < close && pattern[i] == u'^';
            if (negate) ++i;
            bool in = false;
            for (; i < close; ++i) {
                if (i + 2 < close && pattern[i + 1] == u'-') {
                    in = in || (Upper(c) >= Upper(pattern[i]) && Upper(c) <= Upper(pattern[i + 2]));
                    i += 2;
                } else {
                    in = in || Upper(c) == Upper(pattern[i]);
                }
            }
            pi = close + 1;
            return in != negate;
        }
        return Upper(pattern[pi++]) == Upper(c);
    };
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'%') {
            starP = ++p;
            starT = t;
            continue;
        }
        size_t next = p;
        if (p < pattern.size() && matchOne(next, text[t])) {
            p = next;
            ++t;
            continue;
        }
        if (starP == std::u16string::npos) return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == u'%') ++p;
    return p == pattern.size();
}

int32_t SimWmi::Run(const std::u16string& wql, std::vector<SimPowerDevice>& matches) {
    m_queries.push_back(wql);
    if (failQuery) return failQuery;
    size_t at = 0;
    if (Word(wql, at) != u"SELECT" || Word(wql, at) != u"*" || Word(wql, at) != u"FROM")
        return plat::hr::kWbemInvalidQuery;
    if (Word(wql, at) != u"MSPOWER_DEVICEENABLE") return kInvalidClass;
    if (Word(wql, at) != u"WHERE" || Word(wql, at) != u"INSTANCENAME" || Word(wql, at) != u"LIKE")
        return plat::hr::kWbemInvalidQuery;
    SkipBlanks(wql, at);
    std::u16string pattern;
    if (!ParseString(wql, at, pattern)) return plat::hr::kWbemInvalidQuery;
    SkipBlanks(wql, at);
    if (at != wql.size()) return plat::hr::kWbemInvalidQuery;
    matches.clear();
    for (SimPowerDevice& device : m_devices())
        if (Like(device.instanceId + u"_0", pattern)) matches.push_back(std::move(device));
    return plat::hr::kOk;
}

int32_t SimWmi::Put(const SimPowerDevice& device, bool enable) {
    if (failPut) return failPut;
    if (!m_process.elevated) return plat::hr::kWbemAccessDenied;
    device.setEnabled(enable);
    ++m_puts;
    return plat::hr::kOk;
}

}  // namespace sim
