// A plug-in for the installer's tests whose answers a test controls. It reads them on every
// call from "<name>.answers" beside the module ("<name>" is the file name without the library
// suffix) and appends every call to "<name>.calls" there:
//   init=1|0|N       VQ_Initialize result            name=<text>|@fill   szIcName
//   bin=1|0|N        VQ_GetVersionFromFwBin result    binVersion=a.b.c.d   binMessage=<text>|@fill
//   dev=1|0|N        VQ_GetVersionFromDevice result   devVersion=a.b.c.d   devMessage=<text>|@fill
//   update=1|0|N     VQ_UpdateFW result               updateVersion=...    updateMessage=...
//   progress=10,5,50 percents reported by VQ_UpdateFW before it returns
// A result is returned as the whole 32-bit value written (2, 0x100, ...): true or false is only
// its low byte, as a foreign plug-in may leave the rest of the register set. A version is
// written when that byte is nonzero, else the message. "@fill" fills the whole field with one
// letter and no terminator. Calls are logged as
// "init <current directory>", "fwbin", "device", "update force=<bForce>", "finalize" and,
// when the module is unloaded, "unload".
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "common/VqApi.h"
#include "platform/Directory.h"
#include "platform/Host.h"
#include "platform/Text.h"

namespace {

// Opens `path` (the installer's path text: UTF-8 on Windows) whatever its folder's name.
std::filesystem::path Native(const std::string& path) { return std::filesystem::path(std::u8string(path.begin(), path.end())); }

// The module's path without its library suffix, taken once at load, when the installer has
// made the module's folder current (so a folder name outside the ANSI code page is kept);
// logs "unload" at unload.
struct Module {
    std::string base;
    Module() {
        std::string path = plat::RealHost().ModulePath();
        std::string name = path.substr(path.find_last_of(plat::PathSeparator()) + 1);
        std::string folder;
        if (plat::GetCurrentDir(folder) != 0) folder = path.substr(0, path.find_last_of(plat::PathSeparator()));
        base = folder + plat::PathSeparator() + name.substr(0, name.rfind(plat::LibrarySuffix()));
    }
    void Log(const std::string& line) const {
        std::ofstream out(Native(base + ".calls"), std::ios::binary | std::ios::app);
        out << line << "\n";
    }
    ~Module() { Log("unload"); }
} g_module;

std::string Base() { return g_module.base; }
void Log(const std::string& line) { g_module.Log(line); }

std::map<std::string, std::string> Answers() {
    std::map<std::string, std::string> answers;
    std::ifstream in(Native(Base() + ".answers"), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        if (eq != std::string::npos) answers[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return answers;
}

// The raw result written for `key` (0 when missing).
uint32_t Result(const std::map<std::string, std::string>& a, const std::string& key) {
    auto it = a.find(key);
    return it == a.end() ? 0 : static_cast<uint32_t>(std::strtoul(it->second.c_str(), nullptr, 0));
}

template <size_t N>
void Put(char16_t (&field)[N], const std::string& text, char16_t fill) {
    if (text == "@fill") {
        for (char16_t& c : field) c = fill;
        return;
    }
    std::u16string wide = plat::AnsiToUtf16(text);
    size_t n = wide.size() < N ? wide.size() : N - 1;
    wide.copy(field, n);
    field[n] = u'\0';
}

void PutVersion(VqFwInfo* info, const std::string& text) {
    std::istringstream in(text);
    std::string part;
    for (int i = 0; i < 4 && std::getline(in, part, '.'); ++i) info->nVersion[i] = static_cast<int32_t>(std::atoll(part.c_str()));
}

// One device operation: name, then the version on success or the message on failure.
uint32_t Answer(VqFwInfo* info, const char* key) {
    auto a = Answers();
    std::string k = key;
    if (a.count("name")) Put(info->szIcName, a["name"], u'N');
    const uint32_t result = Result(a, k);
    if (result & 0xFF) PutVersion(info, a[k + "Version"]);
    else if (a.count(k + "Message")) Put(info->szMessage, a[k + "Message"], u'M');
    return result;
}

}  // namespace

#if defined(_WIN32)
#define TEST_EXPORT __declspec(dllexport)
#else
#define TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

TEST_EXPORT uint32_t VQ_Initialize(void*) {
    std::string cwd;
    plat::GetCurrentDir(cwd);
    Log("init " + cwd);
    return Result(Answers(), "init");
}

TEST_EXPORT void VQ_Finalize(void*) { Log("finalize"); }

TEST_EXPORT uint32_t VQ_GetVersionFromFwBin(VqFwInfo* info) {
    Log("fwbin");
    return Answer(info, "bin");
}

TEST_EXPORT uint32_t VQ_GetVersionFromDevice(VqFwInfo* info) {
    Log("device");
    return Answer(info, "dev");
}

#ifndef TEST_PLUGIN_WITHOUT_UPDATE
TEST_EXPORT uint32_t VQ_UpdateFW(VqFwInfo* info, pfnUpdateProgress progress) {
    Log("update force=" + std::to_string(info->bForce));
    std::istringstream in(Answers()["progress"]);
    std::string percent;
    while (std::getline(in, percent, ',')) progress(std::atoi(percent.c_str()));
    return Answer(info, "update");
}
#endif
}
