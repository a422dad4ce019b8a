// What the real Windows seams of the access layer answer here (under Wine): the named mutex,
// the service manager and the registry work; the proxy driver and the hub service are absent;
// file versions come from version resources; WMI answers a power query with no instances.
#include <gtest/gtest.h>

#include "platform/DeviceIo.h"
#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "platform/NamedObjects.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "platform/ServiceManager.h"
#include "platform/Text.h"
#include "platform/Wmi.h"
#include "plugin/access/PropertyEx.h"
#include "plugin/access/ProxyDriver.h"

namespace {

TEST(RealSeams, MutexServiceManagerAndRegistry) {
    plat::INamedObjects& objects = plat::NamedObjects();
    plat::Handle mutex = 0;
    ASSERT_EQ(objects.CreateNamedMutex(proxy::kMutexName, mutex), 0u);
    EXPECT_EQ(objects.WaitMutex(mutex), 0u);
    EXPECT_EQ(objects.ReleaseMutex(mutex), 0u);
    objects.Close(mutex);

    plat::IServiceManager& scm = plat::ServiceManager();
    plat::Handle manager = 0, service = 0;
    ASSERT_EQ(scm.OpenManager(manager), 0u);
    EXPECT_EQ(scm.OpenServiceByName(manager, proxy::kDriverName, service), plat::err::kServiceDoesNotExist);
    scm.CloseService(manager);

    uint32_t refCount = 0;
    EXPECT_EQ(plat::ReadRegistryDword(proxy::kServiceKey, proxy::kRefCountValue, refCount), plat::err::kFileNotFound);
    plat::Handle key = 0;
    ASSERT_EQ(plat::Registry().OpenKey(u"SYSTEM\\CurrentControlSet\\Services", false, key), 0u);
    std::vector<std::u16string> names;
    EXPECT_EQ(plat::Registry().SubKeyNames(key, names), 0u);
    EXPECT_FALSE(names.empty());
    plat::Registry().CloseKey(key);
}

TEST(RealSeams, TheDriverAndTheHubServiceAreAbsent) {
    plat::Handle h = 0;
    EXPECT_EQ(plat::DeviceIo().Open(proxy::kControlDevice, plat::IDeviceIo::kOpenOverlapped, h), plat::err::kFileNotFound);
    EXPECT_EQ(h, plat::kInvalidHandle);
    EXPECT_EQ(plat::NamedObjects().OpenNamedEvent(u"Global\\VHubSSEvent", h), plat::err::kFileNotFound);
    EXPECT_NE(plat::NamedObjects().WaitPipe(u"\\\\.\\pipe\\VHubServicePipe"), 0u);

    // Without a carried image the load refuses before writing anything.
    CProxyDriver driver(DriverImage{});
    EXPECT_EQ(driver.ProxyDriverLoad(), 0u);
    bool isDirectory = false;
    plat::IFileSystem& fs = plat::FileSystem();
    EXPECT_NE(fs.GetAttributes(fs.TempDirectory() + u"\\VxsUpx_s.sys", isDirectory), 0u);
}

TEST(RealSeams, FileVersionsAndTheDriversFileOperations) {
    plat::IFileSystem& fs = plat::FileSystem();
    const std::u16string self = plat::AnsiToUtf16(plat::Host().ModulePath());
    const std::u16string module = self.substr(0, self.find_last_of(u'\\') + 1) + u"Zorlet.dll";
    plat::FileVersion version;
    ASSERT_TRUE(fs.ReadFileVersion(module, version));
    EXPECT_EQ(version.dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(version.dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(NeedsFileUpdate(module, module), 0u);
    EXPECT_EQ(NeedsFileUpdate(module, self), 1u) << "a file without a version resource is updated";

    EXPECT_FALSE(fs.SystemDirectory().empty());
    const std::u16string scratch = fs.TempDirectory() + u"\\VxsUpx_test_s.sys";
    const std::u16string staged = fs.TempDirectory() + u"\\VxsUpx_test_n.sys";
    const uint8_t bytes[4] = {'M', 'Z', 0, 1};
    ASSERT_EQ(fs.WriteNewFile(scratch, bytes, sizeof bytes), 0u);
    EXPECT_EQ(fs.CopyOver(scratch, staged), 0u);
    bool isDirectory = true;
    EXPECT_EQ(fs.GetAttributes(staged, isDirectory), 0u);
    EXPECT_FALSE(isDirectory);
    EXPECT_EQ(fs.ProbeRead(staged), 0u);
    EXPECT_EQ(fs.Remove(scratch), 0u);
    EXPECT_EQ(fs.Remove(staged), 0u);
    EXPECT_EQ(fs.GetAttributes(staged, isDirectory), plat::err::kFileNotFound);
}

TEST(RealSeams, WmiAnswersThePowerQueryAndTheTokenIsRead) {
    plat::IWmi& wmi = plat::Wmi();
    int32_t init = wmi.ComInitialize();
    ASSERT_GE(init, 0);
    int32_t security = wmi.InitializeSecurity();
    EXPECT_TRUE(security == plat::hr::kOk || security == plat::hr::kRpcTooLate);
    {
        std::unique_ptr<plat::IWmiLocator> locator;
        ASSERT_GE(wmi.CreateLocator(locator), 0);
        std::unique_ptr<plat::IWmiServices> services;
        ASSERT_GE(locator->ConnectServer(u"ROOT\\WMI", services), 0);
        EXPECT_GE(services->SetProxyBlanket(), 0);
        std::unique_ptr<plat::IWmiEnumerator> enumerator;
        EXPECT_GE(services->ExecQuery(BuildPowerQuery(u"USB\\VID_0A1B&PID_1234\\5&1A2B3C&0&2"), enumerator), 0);
        plat::WmiPowerEnable object;
        if (enumerator) {
            EXPECT_NE(enumerator->Next(object), 0) << "no such device here";
        }
    }
    wmi.ComUninitialize();

    plat::TokenElevation token = plat::ProcessInfo().QueryElevation();
    EXPECT_TRUE(token.tokenOpened);
    EXPECT_EQ(token.returnedSize, 4u);
    plat::ArchitectureInfo arch = plat::ProcessInfo().QueryArchitecture();
    EXPECT_TRUE(arch.hasWow64Process);
}

}  // namespace
