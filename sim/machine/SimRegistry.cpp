#include "sim/machine/SimRegistry.h"

#include <algorithm>

#include "sim/machine/SimProcess.h"

namespace sim {

std::u16string SimRegistry::Upper(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return text;
}

std::u16string SimRegistry::Normalize(const std::u16string& path) {
    std::u16string out;
    for (char16_t c : Upper(path)) {
        if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == u'\\') out.pop_back();
    return out;
}

SimRegistry::Key* SimRegistry::FindKey(const std::u16string& normalized) {
    auto it = m_keys.find(normalized);
    return it == m_keys.end() ? nullptr : &it->second;
}

SimRegistry::Key& SimRegistry::MakeKey(const std::u16string& path) {
    // Create every missing element, keeping each element's own spelling.
    std::u16string spelled, normalized;
    Key* key = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos) end = path.size();
        std::u16string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        if (!normalized.empty()) normalized += u'\\';
        normalized += Upper(part);
        key = &m_keys[normalized];
        if (key->order == 0) {
            key->name = part;
            key->order = m_nextOrder++;
        }
    }
    return *key;
}

SimRegistry::Value* SimRegistry::FindValue(Key& key, const std::u16string& name) {
    const std::u16string wanted = Upper(name);
    for (Value& v : key.values)
        if (Upper(v.name) == wanted) return &v;
    return nullptr;
}

const SimRegistry::Open* SimRegistry::FindOpen(plat::Handle key) const {
    auto it = m_handles.find(key);
    return it == m_handles.end() ? nullptr : &it->second;
}

void SimRegistry::CreateKey(const std::u16string& path) { MakeKey(path); }

void SimRegistry::DeleteKey(const std::u16string& path) {
    const std::u16string key = Normalize(path);
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (it->first == key || it->first.rfind(key + u"\\", 0) == 0)
            it = m_keys.erase(it);
        else
            ++it;
    }
}

bool SimRegistry::KeyExists(const std::u16string& path) const { return m_keys.count(Normalize(path)) != 0; }

void SimRegistry::SetDword(const std::u16string& path, const std::u16string& name, uint32_t value) {
    Key& key = MakeKey(path);
    std::vector<uint8_t> data{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    if (Value* v = FindValue(key, name)) {
        v->type = kTypeDword;
        v->data = data;
    } else {
        key.values.push_back({name, kTypeDword, data});
    }
}

bool SimRegistry::GetDword(const std::u16string& path, const std::u16string& name, uint32_t& value) const {
    auto it = m_keys.find(Normalize(path));
    if (it == m_keys.end()) return false;
    const std::u16string wanted = Upper(name);
    for (const Value& v : it->second.values) {
        if (Upper(v.name) != wanted) continue;
        if (v.type != kTypeDword || v.data.size() != 4) return false;
        value = static_cast<uint32_t>(v.data[0]) | static_cast<uint32_t>(v.data[1]) << 8 |
                static_cast<uint32_t>(v.data[2]) << 16 | static_cast<uint32_t>(v.data[3]) << 24;
        return true;
    }
    return false;
}

uint32_t SimRegistry::OpenKey(const std::u16string& path, bool writable, plat::Handle& key) {
    key = plat::kNullHandle;
    const std::u16string normalized = Normalize(path);
    if (!FindKey(normalized)) return plat::err::kFileNotFound;
    if (writable && !m_process.elevated) return plat::err::kAccessDenied;
    key = m_nextHandle++;
    m_handles[key] = {normalized, writable};
    return 0;
}

uint32_t SimRegistry::SubKeyNames(plat::Handle key, std::vector<std::u16string>& names) {
    const Open* open = FindOpen(key);
    if (!open) return plat::err::kInvalidHandle;
    if (!FindKey(open->path)) return plat::err::kFileNotFound;  // deleted while open
    std::vector<const Key*> children;
    const std::u16string prefix = open->path + u"\\";
    for (const auto& [path, child] : m_keys)
        if (path.rfind(prefix, 0) == 0 && path.find(u'\\', prefix.size()) == std::u16string::npos)
            children.push_back(&child);
    std::sort(children.begin(), children.end(), [](const Key* a, const Key* b) { return a->order < b->order; });
    names.clear();
    for (const Key* child : children) names.push_back(child->name);
    return 0;
}

uint32_t SimRegistry::ValueNames(plat::Handle key, std::vector<std::u16string>& names) {
    const Open* open = FindOpen(key);
    if (!open) return plat::err::kInvalidHandle;
    Key* k = FindKey(open->path);
    if (!k) return plat::err::kFileNotFound;
    names.clear();
    for (const Value& v : k->values) names.push_back(v.name);
    return 0;
}

uint32_t SimRegistry::QueryValue(plat::Handle key, const std::u16string& name, uint32_t& type,
                                 std::vector<uint8_t>& data) {
    const Open* open = FindOpen(key);
    if (!open) return plat::err::kInvalidHandle;
    Key* k = FindKey(open->path);
    Value* v = k ? FindValue(*k, name) : nullptr;
    if (!v) return plat::err::kFileNotFound;
    type = v->type;
    data = v->data;
    return 0;
}

uint32_t SimRegistry::SetValue(plat::Handle key, const std::u16string& name, uint32_t type,
                               const std::vector<uint8_t>& data) {
    const Open* open = FindOpen(key);
    if (!open) return plat::err::kInvalidHandle;
    if (!open->writable) return plat::err::kAccessDenied;
    Key* k = FindKey(open->path);
    if (!k) return plat::err::kFileNotFound;
    if (Value* v = FindValue(*k, name)) {
        v->type = type;
        v->data = data;
    } else {
        k->values.push_back({name, type, data});
    }
    return 0;
}

void SimRegistry::CloseKey(plat::Handle key) { m_handles.erase(key); }

}  // namespace sim
