/*
 * Builds a package folder for the product module: config.ini with fixed hub identities, port and
 * level followed by the caller's lines, and fw.bin holding a generated firmware image. The plugin
 * host then queries the device version or runs an update, and the log tail can be read afterwards.
 */
#include "tests/usb/UsbPackage.h"

#include "sim/hub/FirmwareImage.h"

std::string UsbPackage::ModuleName() { return ZORLET_MODULE; }

UsbPackage::UsbPackage(const std::string& config, uint16_t imageVersion, uint32_t imageSize)
    : PluginPackage(ModuleName()) {
    // Lines end in CRLF; the caller's lines follow Level=1 and carry their own line ends.
    m_dir.Write("config.ini", "HubVID=0A1B\r\nHubPID=1234\r\nHubVID2=0A1B\r\nHubPID2=1233\r\nHubFWName=fw.bin\r\n"
                              "Port=1\r\nLevel=1\r\n" + config);
    std::vector<uint8_t> image = sim::MakeFirmwareImage(imageVersion, imageSize);
    m_dir.Write("fw.bin", std::string(image.begin(), image.end()));
}

bool UsbPackage::DeviceVersion(int& major, int& minor) {
    VqFwInfo info = PluginHost::NewInfo();
    bool ok = m_host.GetVersionFromDevice(info);
    // The version fields are copied even when the query fails.
    major = info.nVersion[0];
    minor = info.nVersion[1];
    return ok;
}

bool UsbPackage::Update(std::vector<int>& percents, std::u16string& message) {
    VqFwInfo info = PluginHost::NewInfo();
    bool ok = UpdateRecording(info, percents);
    message = info.szMessage;
    return ok;
}

std::string UsbPackage::LogTail(size_t bytes) const {
    std::string log = Log();
    // Keeps only the last `bytes` characters: a 5000-byte log with the default 4000 loses its
    // first 1000.
    return log.size() > bytes ? log.substr(log.size() - bytes) : log;
}
