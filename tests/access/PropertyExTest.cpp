// The access object on the simulated machine: the request blocks byte for byte, the open of a
// hub through the proxy driver, vendor requests and raw control transfers to it, re-opening,
// and the probes no flow calls.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/LittleEndian.h"
#include "plugin/access/Urb.h"
#include "tests/access/AccessScene.h"

namespace accesstest {
namespace {

using plat::le::Get16;
using plat::le::Get32;
using plat::le::Get64;

TEST(UrbLayout, BlocksCarryTheirFieldsAtTheirOffsets) {
    uint8_t buffer[64];
    const uint8_t setupIn[8] = {0xC0, 0xD6, 0x34, 0x12, 0x00, 0x00, 0x40, 0x00};
    const uint8_t setupOut[8] = {0x40, 0xC6, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
    URB vendorIn, vendorOut, controlIn, controlOut, descriptor;
    urb::BuildVendorDevice(vendorIn, 0xC0, 0x09, 0x1234, 0x5678, buffer, 20);
    urb::BuildVendorDevice(vendorOut, 0x40, 0x02, 1, 0x2E8A, nullptr, 0);
    urb::BuildControlTransfer(controlIn, setupIn, buffer, true);
    urb::BuildControlTransfer(controlOut, setupOut, buffer, false);
    urb::BuildDescriptorRequest(descriptor, 3, 0x34, 0x0409, buffer, 255);
    struct Case {
        const char* name;
        const URB& block;
        uint16_t function;
        uint32_t flags, length;
        const void* data;
        std::vector<uint8_t> tail;
    };
    const Case cases[] = {
        {"vendor in", vendorIn, 0x17, 0x3, 20, buffer, {0xC0, 0x09, 0x34, 0x12, 0x78, 0x56, 0, 0}},
        {"vendor out", vendorOut, 0x17, 0x2, 0, nullptr, {0x40, 0x02, 0x01, 0x00, 0x8A, 0x2E, 0, 0}},
        {"control in", controlIn, 0x08, 0x9, 64, buffer, {setupIn, setupIn + 8}},
        {"control out", controlOut, 0x08, 0x8, 16, buffer, {setupOut, setupOut + 8}},
        {"descriptor", descriptor, 0x0B, 0x0, 255, buffer, {0, 0, 0x34, 0x03, 0x09, 0x04, 0, 0}},
    };
    for (const Case& c : cases) {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&c.block);
        EXPECT_EQ(Get16(raw), 0x88) << c.name;
        EXPECT_EQ(Get16(raw + 2), c.function) << c.name;
        EXPECT_EQ(Get32(raw + 4), 0u) << c.name;
        EXPECT_EQ(Get32(raw + 0x20), c.flags) << c.name;
        EXPECT_EQ(Get32(raw + 0x24), c.length) << c.name;
        EXPECT_EQ(Get64(raw + 0x28), reinterpret_cast<uintptr_t>(c.data)) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(raw + 0x80, raw + 0x88), c.tail) << c.name;
        for (size_t at : {8u, 0x1Fu, 0x30u, 0x7Fu}) EXPECT_EQ(raw[at], 0) << c.name << " at " << at;
    }
}

TEST(PortNumber, TheLastTwoDigitsOfThePortField) {
    struct Case {
        std::u16string text;
        uint32_t port;
    };
    for (const Case& c : {Case{u"Port_#0012.Hub_#0003", 12}, Case{u"port_#0003.Hub_#0001", 3},
                          Case{u"Hub_#0001", 0}, Case{u"Port_#12", 0}, Case{u"", 0}})
        EXPECT_EQ(PortFromLocation(c.text), c.port);
}

class PropertyExTest : public AccessScene {
protected:
    void SetUp() override { ASSERT_NE(property->InitProxyDriver(), 0u); }
    void TearDown() override { property->VH_UnInitProxyDriver(); }

    uint32_t GetStatus(uint8_t status[20]) {
        std::memset(status, 0, 20);
        return property->Vq_SendVDCmd(0xC0, 0x09, 0, 0, status, 20, 5000);
    }
};

TEST_F(PropertyExTest, OpensTheHubThroughTheDriverWithSuspendOff) {
    int old = 0;
    ASSERT_EQ(property->Vq_OpenDeviceByDevInst(HubNode(), &old), 0u);
    EXPECT_EQ(old, -1);
    EXPECT_FALSE(Hub().PowerSavingEnabled());
    EXPECT_EQ(property->Record().bOpen, 1u);
    EXPECT_EQ(property->Record().nPort, 3u);
    EXPECT_TRUE(Logged("CPropertyEx::Vq_OpenDeviceByDevInst", "[1] Got port num 3\n"));
    EXPECT_TRUE(Logged("CPropertyEx::Vq_OpenDeviceByDevInst", "Turn off Hub power save mode Success\n"));

    // The vendor-mode handshake and the status record reach the hub.
    EXPECT_EQ(property->Vq_SendVDCmd(0x40, 0x02, 1, sim::kDefaultMakerVendorId, nullptr, 0, 5000), 0u);
    uint8_t status[20];
    ASSERT_EQ(GetStatus(status), 0u);
    EXPECT_EQ(status[10] << 8 | status[11], 0x0100);
    EXPECT_EQ(machine->Driver().Urbs().back().flags, 0x3u);
    const std::vector<std::string> trace = {
        "In CPropertyEx::Vq_SendVDCmd, VqHub_SendVDCmd -> RequestType: 0xc0, Request: 0x09\n",
        "In CPropertyEx::Vq_SendVDCmd, VqHub_SendVDCmd -> wValue: 0x0000, wIndex: 0x0000\n",
        "In CPropertyEx::Vq_SendVDCmd, VqHub_SendVDCmd -> dwLength: 0x14\n",
        "In CPropertyEx::Vq_SendVDCmd, VqHub_SendVDCmd -> ulTimeout: 0x1388\n",
        "In CPropertyEx::Vq_SendVDCmd, VqHub_SendVDCmd -> return 0\n"};
    std::vector<std::string> bodies = log.Bodies();
    EXPECT_EQ(std::vector<std::string>(bodies.end() - 5, bodies.end()), trace);

    EXPECT_EQ(property->Vq_CloseDevice(), 0u);
    EXPECT_EQ(property->Record().hProxy, plat::kNullHandle);
    EXPECT_EQ(machine->DeviceIo().OpenInterfaceFiles(), 0u);
    EXPECT_EQ(machine->Driver().ProxyHandles(), 0u);
    // A closed object only logs; a request then fails in the driver, with its lines.
    EXPECT_EQ(property->Vq_CloseDevice(), 0u);
    EXPECT_EQ(GetStatus(status), 6u);
    EXPECT_TRUE(Logged("CPropertyEx::Vq_SendVDCmd", "VxsUpx_SendUrb failed 6\n"));
    EXPECT_TRUE(Logged("CPropertyEx::Vq_SendVDCmd", "VqHub_SendVDCmd -> return 6\n"));
}

TEST_F(PropertyExTest, OpeningAgainReleasesThePreviousHandles) {
    ASSERT_EQ(property->Vq_OpenDeviceByDevInst(HubNode()), 0u);
    // The interface file is opened without sharing: a handle left behind would make this fail.
    ASSERT_EQ(property->Vq_OpenDeviceByDevInst(HubNode()), 0u);
    EXPECT_EQ(machine->DeviceIo().OpenInterfaceFiles(), 1u);
    EXPECT_EQ(machine->Driver().ProxyHandles(), 1u);
    uint8_t status[20];
    EXPECT_EQ(GetStatus(status), 0u);
    property->Vq_CloseDevice();
}

TEST_F(PropertyExTest, ControlTransfersNeedDataAndReportTheBlockStatus) {
    ASSERT_EQ(property->Vq_OpenDeviceByDevInst(HubNode()), 0u);
    machine->Driver().ClearUrbs();
    const uint8_t getDevice18[8] = {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 18, 0};
    EXPECT_EQ(property->Vq_ControlIn(getDevice18, nullptr), 87u);
    EXPECT_EQ(property->Vq_ControlOut(getDevice18, nullptr), 87u);
    EXPECT_TRUE(machine->Driver().Urbs().empty()) << "nothing sent";

    uint8_t descriptor[64] = {};
    EXPECT_EQ(property->Vq_ControlIn(getDevice18, descriptor), 0u);
    EXPECT_EQ(descriptor[0], 18);
    EXPECT_EQ(machine->Driver().Urbs().back().flags, 0x9u);
    // The driver request succeeds, but the short answer comes back with a block status.
    const uint8_t getDevice64[8] = {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 64, 0};
    EXPECT_EQ(property->Vq_ControlIn(getDevice64, descriptor), sim::SimProxyDriver::kStatusDataUnderrun);
    EXPECT_TRUE(Logged("CPropertyEx::Hub_SendUrb", "Send Urb Fail,pURB->UrbHeader.Status is c0000012\n"));
    // No data stage expected but a length given: that length is sent with no buffer.
    const uint8_t noData[8] = {0x40, 0xF6, 0x34, 0x12, 0x85, 0x80, 4, 0};
    EXPECT_NE(property->Vq_ControlNoData(noData), 0u);
    EXPECT_EQ(machine->Driver().Urbs().back().flags, 0x8u);
    EXPECT_EQ(machine->Driver().Urbs().back().length, 4u);
    EXPECT_TRUE(machine->Driver().Urbs().back().nullBuffer);
    property->Vq_CloseDevice();
}

TEST_F(PropertyExTest, SpeedOfTheOpenHubAndABoundedWaitForItsWakeUp) {
    ASSERT_EQ(property->Vq_OpenDeviceByDevInst(HubNode()), 0u);
    int speed = -1;
    EXPECT_EQ(property->Vq_Speed(nullptr), 87u);
    EXPECT_EQ(property->Vq_Speed(&speed), 0u);
    EXPECT_EQ(speed, 2) << "bcdUSB 0x0210, hub class, multiple TTs";

    // Power saving switched on again behind the plug-in's back: the hub suspends and stays so.
    Hub().SetPowerSavingEnabled(true);
    machine->Clock().Sleep(60000);
    ASSERT_TRUE(Hub().Suspended());
    const uint64_t start = machine->Clock().NowMs();
    EXPECT_EQ(property->Vq_Speed(&speed), 21u);
    EXPECT_EQ(machine->Clock().NowMs() - start, 200u * CPropertyEx::kWakeupReads);
    EXPECT_EQ(CountLogged("CPropertyEx::Vq_Speed", "VqHub_OpenDevice wait for device to wakeup from SS\n"),
              CPropertyEx::kWakeupReads);
    EXPECT_TRUE(Logged("CPropertyEx::Vq_Speed", "VqHub_OpenDevice check SS resume fail 21\n"));
    property->Vq_CloseDevice();
}

TEST_F(PropertyExTest, IsVxHubReadsTheMakersStringOnAChannelOfItsOwn) {
    struct Case {
        std::string product;
        int acceptSmBus;
        int result;
    };
    const Case cases[] = {{"VX HUB", 0, 1}, {"vx hub", 0, 1}, {"VX HUB ", 0, 0}, {"SM BUS", 0, 0}, {"SM BUS", 1, 1}};
    for (const Case& c : cases) {
        sim::SimMachineConfig config = OneHub();
        config.hubs[0].config.productString = c.product;
        Build(config);
        ASSERT_NE(property->InitProxyDriver(), 0u);
        EXPECT_EQ(property->Vq_IsVxHub(HubNode(), c.acceptSmBus), c.result) << '"' << c.product << '"';
        EXPECT_TRUE(Hub().PowerSavingEnabled()) << "switched back on";
        EXPECT_EQ(machine->Driver().ProxyHandles(), 0u);
        EXPECT_EQ(machine->DeviceIo().OpenInterfaceFiles(), 0u);
        property->VH_UnInitProxyDriver();
    }
}

}  // namespace
}  // namespace accesstest
