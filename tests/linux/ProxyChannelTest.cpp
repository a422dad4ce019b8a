// The proxy driver's requests on Linux: the 40-byte record and the 136-byte request block the
// access layer builds become one control transfer on endpoint 0, and its outcome comes back
// in the block as the Windows stack would leave it.
#include <gtest/gtest.h>

#include <libusb.h>

#include <cstring>
#include <vector>

#include "platform/linux/LinuxDeviceIo.h"
#include "platform/linux/ProxyChannel.h"
#include "plugin/access/ProxyDriver.h"
#include "plugin/access/Urb.h"

namespace linuxtest {
namespace {

using plat::linuxusb::IControlPipe;
using plat::linuxusb::ProxyChannel;
using plat::linuxusb::SetupPacket;

// The only handle FakePipe accepts as an open usbfs node.
constexpr plat::Handle kNode = 0x104;

// A device that records each transfer and answers with `reply` (IN) and `result`.
class FakePipe final : public IControlPipe {
public:
    bool IsDevice(plat::Handle file) const override { return file == kNode; }
    int ControlTransfer(plat::Handle, const SetupPacket& setup, uint8_t* data, uint32_t timeoutMs) override {
        seen.push_back(setup);
        timeouts.push_back(timeoutMs);
        // Data is copied only for IN requests (bit 7 of requestType) with a buffer and a positive
        // result, and exactly `result` bytes are copied, so a result must stay within the 64 bytes
        // of reply.
        if (result > 0 && (setup.requestType & 0x80) && data) std::memcpy(data, reply.data(), static_cast<size_t>(result));
        return result;
    }
    std::vector<SetupPacket> seen;
    std::vector<uint32_t> timeouts;
    std::vector<uint8_t> reply = std::vector<uint8_t>(64, 0x5A);
    // A positive value is the byte count transferred; a negative one is a libusb error code
    // returned as is.
    int result = 0;
};

class ProxyChannelTest : public ::testing::Test {
protected:
    // Opens the node through the channel as the access layer does; the proxy handle.
    plat::Handle OpenProxy() {
        ProxyRecord record{};
        record.DeviceFile = kNode;
        record.OpenMode = proxy::kOpenModeByHandle;
        uint32_t returned = 0;
        EXPECT_EQ(channel.Control(proxy::kIoctlOpen, &record, sizeof record, &record, sizeof record, returned), 0u);
        EXPECT_EQ(returned, sizeof record);
        return record.Proxy;
    }
    // The block travels by address inside the record, with no output buffer, so the outcome comes
    // back in the block's Status and TransferBufferLength and in the return code.
    uint32_t Send(plat::Handle proxyHandle, URB& block, uint32_t timeoutMs = 5000) {
        ProxyRecord record{};
        record.Proxy = proxyHandle;
        record.Urb = reinterpret_cast<uintptr_t>(&block);
        record.TimeoutMs = timeoutMs;
        uint32_t returned = 0;
        return channel.Control(proxy::kIoctlSendUrb, &record, sizeof record, nullptr, 0, returned);
    }

    FakePipe pipe;
    ProxyChannel channel{pipe};
};

TEST_F(ProxyChannelTest, RequestBlocksBecomeTheirSetupPackets) {
    uint8_t data[32] = {};
    struct Row {
        const char* what;
        URB block;
        SetupPacket expected;
    };
    std::vector<Row> rows(5);
    rows[0].what = "vendor OUT, no data (mode 1 with the maker's vendor ID)";
    urb::BuildVendorDevice(rows[0].block, 0x40, 0x02, 1, 0x2E8A, nullptr, 0);
    rows[0].expected = {0x40, 0x02, 1, 0x2E8A, 0};
    rows[1].what = "vendor IN, the status record";
    urb::BuildVendorDevice(rows[1].block, 0xC0, 0x09, 0, 0, data, 20);
    rows[1].expected = {0xC0, 0x09, 0, 0, 20};
    rows[2].what = "vendor OUT with data, a flash block at 0x00012000";
    urb::BuildVendorDevice(rows[2].block, 0x40, 0xC8, 0x2000, 0x0001, data, 32);
    rows[2].expected = {0x40, 0xC8, 0x2000, 0x0001, 32};
    // The raw packet is little-endian: bytes 2-3 (0x34, 0x12) give value 0x1234, bytes 4-5 (0x85,
    // 0x80) give index 0x8085, and bytes 6-7 give length 0.
    const uint8_t config[8] = {0x40, 0xF6, 0x34, 0x12, 0x85, 0x80, 0x00, 0x00};
    rows[3].what = "raw setup packet, no data";
    urb::BuildControlTransfer(rows[3].block, config, nullptr, false);
    rows[3].expected = {0x40, 0xF6, 0x1234, 0x8085, 0};
    rows[4].what = "string descriptor 0x34";
    urb::BuildDescriptorRequest(rows[4].block, 3, 0x34, 0x0409, data, 32);
    // A GET_DESCRIPTOR request carries the type in the high byte of value and the index in the low
    // byte: 3 << 8 | 0x34 = 0x0334.
    rows[4].expected = {0x80, 0x06, 0x0334, 0x0409, 32};

    const plat::Handle proxyHandle = OpenProxy();
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        pipe.seen.clear();
        // The pipe reports the full requested count, so no row is short.
        pipe.result = row.expected.length;
        ASSERT_EQ(Send(proxyHandle, row.block), 0u);
        ASSERT_EQ(pipe.seen.size(), 1u);
        const SetupPacket& s = pipe.seen[0];
        EXPECT_EQ(s.requestType, row.expected.requestType);
        EXPECT_EQ(s.request, row.expected.request);
        EXPECT_EQ(s.value, row.expected.value);
        EXPECT_EQ(s.index, row.expected.index);
        EXPECT_EQ(s.length, row.expected.length);
        EXPECT_EQ(row.block.Status, 0u);
        EXPECT_EQ(row.block.TransferBufferLength, row.expected.length);
    }
    // Only the IN rows write into data, filling it with the pipe's 0x5A reply; the OUT row that
    // sends data leaves it as it is.
    EXPECT_EQ(data[0], 0x5A) << "IN data lands in the caller's buffer";
}

TEST_F(ProxyChannelTest, FailedTransfersReportAsTheWindowsStackDoes) {
    struct Row {
        int libusbError;
        uint32_t status, error;
    } rows[] = {
        {LIBUSB_ERROR_PIPE, ProxyChannel::kStatusStall, plat::err::kGenFailure},
        {LIBUSB_ERROR_TIMEOUT, ProxyChannel::kStatusCanceled, plat::err::kSemTimeout},
        {LIBUSB_ERROR_NO_DEVICE, ProxyChannel::kStatusDeviceGone, ProxyChannel::kErrorDeviceNotConnected},
        {LIBUSB_ERROR_IO, ProxyChannel::kStatusXactError, plat::err::kGenFailure},
    };
    const plat::Handle proxyHandle = OpenProxy();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.libusbError);
        uint8_t status[20] = {};
        URB block;
        urb::BuildVendorDevice(block, 0xC0, 0x09, 0, 0, status, sizeof status);
        pipe.result = row.libusbError;
        EXPECT_EQ(Send(proxyHandle, block), row.error);
        EXPECT_EQ(block.Status, row.status);
        // On failure no bytes are reported as moved, whatever the buffer's size.
        EXPECT_EQ(block.TransferBufferLength, 0u);
    }

    // A short IN answer is fine for a vendor request, an underrun for a raw control transfer;
    // either way the block carries the count that arrived (the access layer fails a vendor
    // request on it).
    uint8_t data[20] = {};
    URB vendor;
    urb::BuildVendorDevice(vendor, 0xC0, 0x09, 0, 0, data, sizeof data);
    pipe.result = 7;
    EXPECT_EQ(Send(proxyHandle, vendor), 0u);
    EXPECT_EQ(vendor.Status, 0u);
    EXPECT_EQ(vendor.TransferBufferLength, 7u);
    // An IN vendor setup packet whose bytes 6-7 ask for 20 bytes, of which the pipe delivers only
    // 7.
    const uint8_t in[8] = {0xC0, 0xD6, 0, 0, 0, 0, 20, 0};
    URB raw;
    urb::BuildControlTransfer(raw, in, data, true);
    pipe.result = 7;
    EXPECT_EQ(Send(proxyHandle, raw), 0u);
    EXPECT_EQ(raw.Status, ProxyChannel::kStatusDataUnderrun);
    EXPECT_EQ(raw.TransferBufferLength, 7u);
}

TEST_F(ProxyChannelTest, MalformedRequestsNeverReachTheDevice) {
    const plat::Handle proxyHandle = OpenProxy();
    uint8_t data[8] = {};

    URB nullData;  // a data stage without a buffer
    // The packet announces an 8-byte data stage, but the block gets no buffer for it.
    const uint8_t out[8] = {0x40, 0xC6, 0, 0, 0, 0, 8, 0};
    urb::BuildControlTransfer(nullData, out, nullptr, false);
    EXPECT_EQ(Send(proxyHandle, nullData), plat::err::kInvalidParameter);
    EXPECT_EQ(nullData.Status, ProxyChannel::kStatusInvalidParameter);

    URB mixed;  // an IN request type sent as OUT
    urb::BuildControlTransfer(mixed, out, data, true);
    EXPECT_EQ(Send(proxyHandle, mixed), plat::err::kInvalidParameter);

    URB unknown;
    urb::BuildVendorDevice(unknown, 0x40, 0x02, 1, 0, nullptr, 0);
    // Overwrites the function with a code the channel does not handle.
    unknown.Function = 0x0009;
    EXPECT_EQ(Send(proxyHandle, unknown), plat::err::kInvalidParameter);
    EXPECT_EQ(unknown.Status, ProxyChannel::kStatusInvalidFunction);

    URB fine;
    urb::BuildVendorDevice(fine, 0x40, 0x02, 1, 0, nullptr, 0);
    // Adding 0x10 gives a handle that no open returned.
    EXPECT_EQ(Send(proxyHandle + 0x10, fine), plat::err::kInvalidHandle) << "an unknown proxy handle";
    // None of the four requests above reached the pipe.
    EXPECT_TRUE(pipe.seen.empty());

    // A block without a time-out is sent with the stack's default, never an endless wait.
    EXPECT_EQ(Send(proxyHandle, fine, 0), 0u);
    ASSERT_EQ(pipe.timeouts.size(), 1u);
    EXPECT_EQ(pipe.timeouts[0], ProxyChannel::kDefaultTimeoutMs);
}

TEST_F(ProxyChannelTest, ProxiesLiveFromOpenToCloseOrTheNodesClose) {
    ProxyRecord record{};
    // IsDevice accepts only kNode, so this open is refused.
    record.DeviceFile = kNode + 4;  // not an open node
    record.OpenMode = proxy::kOpenModeByHandle;
    uint32_t returned = 0;
    EXPECT_EQ(channel.Control(proxy::kIoctlOpen, &record, sizeof record, &record, sizeof record, returned),
              plat::err::kInvalidHandle);
    // An unknown control code is refused with 1 rather than with one of the named errors.
    EXPECT_EQ(channel.Control(0x222C50, &record, sizeof record, nullptr, 0, returned), 1u) << "no such request";

    URB block;
    urb::BuildVendorDevice(block, 0x40, 0x02, 1, 0, nullptr, 0);
    plat::Handle first = OpenProxy();
    ProxyRecord close{};
    close.Proxy = first;
    EXPECT_EQ(channel.Control(proxy::kIoctlClose, &close, sizeof close, nullptr, 0, returned), 0u);
    EXPECT_EQ(Send(first, block), plat::err::kInvalidHandle);
    // A second close of the same proxy fails because the first one removed it.
    EXPECT_EQ(channel.Control(proxy::kIoctlClose, &close, sizeof close, nullptr, 0, returned), plat::err::kInvalidHandle);

    plat::Handle second = OpenProxy();
    // Closing the node invalidates every proxy opened on it, without a close for each proxy.
    channel.DeviceClosed(kNode);
    EXPECT_EQ(Send(second, block), plat::err::kInvalidHandle);
    EXPECT_TRUE(pipe.seen.empty());
}

TEST(LinuxDeviceIo, NamesOtherThanAUsbfsNodeOrTheControlDeviceDoNotOpen) {
    plat::linuxusb::LibusbBus bus;  // never started by these names
    plat::linuxusb::LinuxDeviceIo io(bus);
    const std::u16string names[] = {
        u"\\\\.\\pipe\\VHubServicePipe", u"\\\\.\\VxsUpx2", u"/dev/bus/usb/001/005/../../../../etc/shadow",
        u"/dev/bus/usb/1/5", u"/dev/bus/usb/001/000", u"/dev/bus/usb/000/005", u"/dev/bus/usb/001/128",
        u"/dev/bus/usb/001/005x", u"/etc/passwd", u"",
    };
    for (const std::u16string& name : names) {
        plat::Handle h = 0;
        EXPECT_EQ(io.Open(name, plat::IDeviceIo::kOpenNormal, h), plat::err::kFileNotFound);
        EXPECT_EQ(h, plat::kInvalidHandle);
    }
    // Set to 1 first so the test can see that failing calls clear them.
    uint32_t returned = 1, written = 1;
    uint8_t record[40] = {};
    // 0x104 was never opened through this io, so it is an unknown handle here.
    EXPECT_EQ(io.Control(0x104, proxy::kIoctlSendUrb, record, sizeof record, nullptr, 0, returned), plat::err::kInvalidHandle);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(io.Write(0x104, record, sizeof record, written), plat::err::kInvalidHandle);
    EXPECT_EQ(written, 0u);
}

}  // namespace
}  // namespace linuxtest
