#include "tests/usb/UsbPackage.h"

#include <filesystem>
#include <mutex>

#include "sim/hub/FirmwareImage.h"

namespace {
std::mutex g_progressLock;
std::vector<int>* g_percents = nullptr;
int RecordProgress(int percent) {
    if (g_percents) g_percents->push_back(percent);
    return 0;
}
}  // namespace

std::string UsbPackage::ModuleName() { return ZORLET_MODULE; }

UsbPackage::UsbPackage(const std::string& config, uint16_t imageVersion, uint32_t imageSize) {
    std::filesystem::copy_file(ProgramFolder() + ModuleName(), m_dir.File(ModuleName()));
    m_dir.Write("config.ini", "HubVID=0A1B\r\nHubPID=1234\r\nHubVID2=0A1B\r\nHubPID2=1233\r\nHubFWName=fw.bin\r\n"
                              "Port=1\r\nLevel=1\r\n" + config);
    std::vector<uint8_t> image = sim::MakeFirmwareImage(imageVersion, imageSize);
    m_dir.Write("fw.bin", std::string(image.begin(), image.end()));
}

UsbPackage::~UsbPackage() {
    if (m_started) Stop();
}

bool UsbPackage::Start() {
    m_started = m_host.Load(m_dir.File(ModuleName())) && m_host.Initialize();
    return m_started;
}

void UsbPackage::Stop() {
    m_host.Finalize();
    m_host.Unload();
    m_started = false;
}

bool UsbPackage::DeviceVersion(int& major, int& minor) {
    VqFwInfo info = PluginHost::NewInfo();
    bool ok = m_host.GetVersionFromDevice(info);
    major = info.nVersion[0];
    minor = info.nVersion[1];
    return ok;
}

bool UsbPackage::Update(std::vector<int>& percents, std::u16string& message) {
    std::lock_guard<std::mutex> guard(g_progressLock);
    VqFwInfo info = PluginHost::NewInfo();
    g_percents = &percents;
    bool ok = m_host.UpdateFW(info, &RecordProgress);
    g_percents = nullptr;
    message = info.szMessage;
    return ok;
}

std::string UsbPackage::LogTail(size_t bytes) const {
    std::string log = Log();
    return log.size() > bytes ? log.substr(log.size() - bytes) : log;
}
