// Attach and detach through the driver: bind and unbind acknowledgements,
// connection ends, and the failures on the way, against real sysfs files
// and socket ends held as the kernel holds them.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/payloads/QualifiedAddressPayload.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "tests/support/LogCapture.h"
#include "tests/usb/DriverFixture.h"

using namespace usb_testing;
using testing_support::LogCapture;
using testing_support::pumpUntil;

namespace {

ConnectionEvent connectionState(uint16_t connectionId, int32_t state) {
    ConnectionEvent event;
    event.connectionId = connectionId;
    event.state = state;
    return event;
}

// Pumps until the driver has posted n stop-using requests.
std::vector<QualifiedAddressPayload> stopUsingRequests(testing_support::MessageRecorder& recorder,
                                                       size_t n) {
    EXPECT_TRUE(recorder.waitFor(EVT_PERFORM_STOP_USING_DEVICE, n));
    return recorder.payloads<QualifiedAddressPayload>(EVT_PERFORM_STOP_USING_DEVICE);
}

}  // namespace

class DeviceAttach : public DriverFixture {};

TEST_F(DeviceAttach, ABoundDeviceIsAttachedToAFreePortOfItsSpeed) {
    ASSERT_TRUE(startDriver());
    struct Case {
        uint32_t address;
        uint8_t hubSpeed;
        unsigned usbipSpeed;
        int port;  // the fake kernel numbers hs ports 0-3, ss ports 4-7
    };
    size_t n = 0;
    for (const Case& c : {Case{1201, 2, 3, 0}, Case{1202, 1, 2, 1}, Case{1203, 0, 1, 2},
                          Case{1204, 3, 5, 4}, Case{1205, 200, 5, 5}}) {
        const auto end = attach(c.address, 1, c.hubSpeed);
        ASSERT_TRUE(end) << c.address;
        EXPECT_EQ(end->port, c.port);
        EXPECT_EQ(end->speed, c.usbipSpeed);
        EXPECT_EQ(end->devid, 4 + n);  // the lowest free device id
        // "<port> <socket> <device id> <speed>", the socket ours at the time.
        unsigned port = 0, devid = 0, speed = 0;
        int fd = -1;
        ASSERT_EQ(std::sscanf(kernel->attachLines()[n].c_str(), "%u %d %u %u", &port, &fd, &devid,
                              &speed),
                  4);
        EXPECT_EQ(static_cast<int>(port), c.port);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(devid, 4 + n);
        EXPECT_EQ(speed, c.usbipSpeed);
        ++n;
    }
    EXPECT_EQ(driver->getAttachedDeviceCount(), 5u);
    EXPECT_TRUE(pumpUntil([&] { return attachedReports().size() == 5; }));
    EXPECT_EQ(attachedReports()[0], std::make_pair(1201u, uint16_t{1}));
}

TEST_F(DeviceAttach, AnUnbindAcknowledgementDetachesTheDevice) {
    ASSERT_TRUE(startDriver());
    const auto end = attach(1201);
    ASSERT_TRUE(end);
    put(unbindAck(1201));
    EXPECT_TRUE(end->waitForEnd());  // the driver let go of its end as well
    EXPECT_TRUE(pumpUntil([&] { return driver->getAttachedDeviceCount() == 0; }));
    EXPECT_EQ(kernel->detachLines(), std::vector<std::string>{"0"});
    EXPECT_FALSE(kernel->portInUse(0));
    // Released devices keep their id while the connection lives.
    const auto again = attach(1201);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->devid, 4u);
    // An unbind acknowledgement for a device that is not attached changes nothing.
    put(unbindAck(999));
    put(unbindAck(1201), 2);
    const auto other = attach(1300);
    ASSERT_TRUE(other);
    EXPECT_EQ(driver->getAttachedDeviceCount(), 2u);
}

TEST_F(DeviceAttach, ASecondBindAcknowledgementLeavesNoPhantomPort) {
    ASSERT_TRUE(startDriver());
    const auto first = attach(1201);
    ASSERT_TRUE(first);
    const auto second = attach(1201);
    ASSERT_TRUE(second);
    EXPECT_TRUE(first->waitForEnd());
    // The old port was let go before the new attach (which may reuse it).
    EXPECT_EQ(kernel->detachLines(), std::vector<std::string>{std::to_string(first->port)});
    for (int port = 0; port < 8; ++port)
        EXPECT_EQ(kernel->portInUse(port), port == second->port) << port;
    EXPECT_EQ(driver->getAttachedDeviceCount(), 1u);
}

TEST_F(DeviceAttach, AConnectionsEndDetachesItsDevicesAndFreesTheirIds) {
    ASSERT_TRUE(startDriver());
    const auto a = attach(10, 1);
    const auto b = attach(11, 1);
    const auto c = attach(10, 2);
    ASSERT_TRUE(a && b && c);
    postMessage(EVT_CONNECTION_CHANGED, connectionState(1, 4));
    postMessage(EVT_CONNECTION_CHANGED, connectionState(1, 5));
    EXPECT_TRUE(pumpUntil([&] { return driver->getAttachedDeviceCount() == 1; }));
    EXPECT_TRUE(a->waitForEnd());
    EXPECT_TRUE(b->waitForEnd());
    EXPECT_EQ(kernel->detachLines(),
              (std::vector<std::string>{std::to_string(a->port), std::to_string(b->port)}));
    // The other connection's device stays, and keeps its id.
    EXPECT_TRUE(kernel->portInUse(c->port));
    // Ids 4 and 5 are free again; connection 2's pair keeps 6.
    const auto d = attach(12, 3);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->devid, 4u);
}

TEST_F(DeviceAttach, ConnectionChangesGoOnToTheHandlersBoundBeforeTheDriver) {
    std::vector<int32_t> seen;
    BusBindings before;
    before.bind(EVT_CONNECTION_CHANGED, [&](wxThreadEvent& event) {
        ConnectionEvent e;
        if (readPayload(event, &e))
            seen.push_back(e.state);
    });
    ASSERT_TRUE(startDriver());
    for (const int32_t state : {2, 3, 4, 1, 6, 5})
        postMessage(EVT_CONNECTION_CHANGED, connectionState(1, state));
    EXPECT_TRUE(pumpUntil([&] { return seen.size() == 6; }));
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 3, 4, 1, 6, 5}));
}

TEST_F(DeviceAttach, ABindAcknowledgementBehindItsConnectionsEndIsRefused) {
    LogCapture log;
    ASSERT_TRUE(startDriver());
    postMessage(EVT_CONNECTION_CHANGED, connectionState(1, 5));
    ASSERT_TRUE(pumpUntil([&] { return recorder->count(EVT_CONNECTION_CHANGED) == 1; }));
    put(bindAck(1201, 2, testDeviceDescriptors()), 1);
    // Queue order: the refusal comes before this attach of connection 2.
    const auto other = attach(1300, 2);
    ASSERT_TRUE(other);
    EXPECT_EQ(kernel->attachCount(), 1u);
    EXPECT_EQ(other->devid, 4u);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "bound after the connection ended"));
    // A new connection that gets the same id is served again.
    postMessage(EVT_CONNECTION_CHANGED, connectionState(1, 2));
    pumpUntil([&] { return recorder->count(EVT_CONNECTION_CHANGED) == 2; });
    EXPECT_TRUE(attach(1201, 1));
}

TEST_F(DeviceAttach, FailedAttachesAskTheHubToReleaseTheDevice) {
    LogCapture log;
    ASSERT_TRUE(startDriver("6.1.0", FakeKernel::Layout{true, 1, 1, 1}));
    ASSERT_TRUE(attach(1, 1, 2));  // takes the one hs port
    put(bindAck(2, 2, testDeviceDescriptors()), 1);
    auto requests = stopUsingRequests(*recorder, 1);
    EXPECT_EQ(requests[0].address, 2u);
    EXPECT_EQ(requests[0].connectionId, 1);
    EXPECT_TRUE(log.contains(wxLOG_Error, "There are no more available free ports"));

    kernel->breakAttachFile();
    const size_t threads = threadCount();
    put(bindAck(3, 3, testDeviceDescriptors()), 7);  // SuperSpeed: the ss port is free
    requests = stopUsingRequests(*recorder, 2);
    EXPECT_EQ(requests[1].address, 3u);
    EXPECT_EQ(requests[1].connectionId, 7);
    EXPECT_TRUE(
        log.contains(wxLOG_Error, "Error attaching remote device 3 to vhci_hcd virtual port 1"));
    EXPECT_EQ(driver->getAttachedDeviceCount(), 1u);
    EXPECT_EQ(threadCount(), threads);  // the device's threads are gone again
}

// A device the hub bound that cannot be attached here is released again and
// the user is told why, in a box naming the device; the reason is one line
// of the log, which the box does not repeat there. A driver unloaded since
// the start shows no controller at all: that is its reason, not a lack of
// free ports.
TEST_F(DeviceAttach, AFailedAttachIsToldOnceWithItsReason) {
    ASSERT_TRUE(startDriver("6.1.0", FakeKernel::Layout{true, 1, 1, 1}));
    ASSERT_TRUE(attach(1, 1, 2));  // takes the one hs port
    const struct {
        const char* what;
        bool driverGone;
        const char* reason;
    } cases[] = {
        {"no free port", false,
         "There are no more available free ports. Try disconnecting an existing device"},
        {"the driver gone", true, "vhci_hcd driver not loaded, try: sudo modprobe vhci_hcd"},
    };
    uint32_t address = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.driverGone) {
            for (const char* file : {"status", "status.1", "attach", "detach"})
                std::remove((kernel->folder() + "/" + file).c_str());
            ASSERT_EQ(rmdir(kernel->folder().c_str()), 0) << std::strerror(errno);
        }
        recorder->clear();
        LogCapture log;
        put(bindAck(++address, 2, testDeviceDescriptors(), "Label Printer"), 3);
        const auto released = stopUsingRequests(*recorder, 1);
        EXPECT_EQ(released[0].address, address);
        EXPECT_EQ(released[0].connectionId, 3);
        ASSERT_TRUE(recorder->waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX));
        const auto boxes = recorder->payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message,
                  wxString("\"Label Printer\" cannot be used on this computer.\n") + c.reason);
        EXPECT_EQ(boxes[0].style, kErrorBoxStyle);
        EXPECT_TRUE(boxes[0].inLog);
        size_t lines = 0;
        for (const LogCapture::Record& record : log.records()) {
            EXPECT_FALSE(record.text.Contains("free ports") && c.driverGone) << record.text;
            lines += record.text == c.reason ? 1 : 0;
        }
        EXPECT_EQ(lines, 1u) << log.text();
    }
    EXPECT_EQ(driver->getAttachedDeviceCount(), 1u);
}

TEST_F(DeviceAttach, AFullTableOfDeviceIdsIsAnAttachFailure) {
    ASSERT_TRUE(startDriver());
    // Released devices keep their ids: 251 pairs, one at a time, fill the table.
    for (uint32_t address = 0; address < 251; ++address) {
        const auto end = attach(address);
        ASSERT_TRUE(end) << address;
        ASSERT_EQ(end->devid, address + 4);
        put(unbindAck(address));
        ASSERT_TRUE(end->waitForEnd());
    }
    put(bindAck(5000, 2, testDeviceDescriptors()));
    const auto requests = stopUsingRequests(*recorder, 1);
    EXPECT_EQ(requests[0].address, 5000u);
    EXPECT_EQ(kernel->attachCount(), 251u);  // nothing attached with id 0
}

TEST_F(DeviceAttach, SuperSpeedDevicesNeedKernel4_13) {
    struct Case {
        const char* release;
        uint8_t hubSpeed;
        bool refused;
    };
    for (const Case& c : {Case{"4.12.14-generic", 3, true}, Case{"4.12.14-generic", 4, true},
                          Case{"4.12.14-generic", 255, true}, Case{"4.12.14-generic", 2, false},
                          Case{"4.13.0", 3, false}, Case{"5.4.0-42", 4, false}}) {
        recorder = std::make_unique<testing_support::MessageRecorder>();
        FakeKernel::Layout layout;
        layout.newLayout = KernelVersion::parse(c.release)->atLeast4_13();
        ASSERT_TRUE(startDriver(c.release, layout));
        put(bindAck(77, c.hubSpeed, testDeviceDescriptors(), "Fast\x1b[2J Disk"));
        if (c.refused) {
            ASSERT_TRUE(recorder->waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX)) << c.release;
            const auto box = recorder->payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX)[0];
            EXPECT_EQ(box.message,
                      "\"Fast?[2J Disk\" is a USB 3.0 device, please plug it into a "
                      "USB 2.0 hub or port before using.\nOR use Linux kernel 4.13 "
                      "or later");
            EXPECT_EQ(box.style, 260);
            EXPECT_EQ(stopUsingRequests(*recorder, 1)[0].address, 77u);
            EXPECT_EQ(kernel->attachCount(), 0u);
        } else {
            const auto end = kernel->attached(0);
            ASSERT_TRUE(end) << c.release << " " << int(c.hubSpeed);
            EXPECT_EQ(end->speed, VhciPorts::usbipSpeedOf(c.hubSpeed));
        }
        driver.reset();
    }
}

TEST_F(DeviceAttach, ShortBindAcknowledgementsAreReadWithinTheirBytes) {
    // Under AddressSanitizer: descriptors and name are taken only as far as
    // the message goes.
    for (const char* release : {"4.12.14-generic", "6.1.0"}) {
        recorder = std::make_unique<testing_support::MessageRecorder>();
        FakeKernel::Layout layout;
        layout.newLayout = KernelVersion::parse(release)->atLeast4_13();
        ASSERT_TRUE(startDriver(release, layout));
        size_t attaches = 0;
        for (const uint32_t payload : {5u, 40u, 4000u, 65600u}) {
            ProtocolMsgPtr ack = newProtocolMsg(MSG_DEVICE_BIND_ACK, payload);
            setMsgAddress(ack.get(), payload);
            setMsgU32(ack.get(), 33, 1);
            setMsgU8(ack.get(), 37, layout.newLayout ? 2 : 3);  // old kernels refuse SuperSpeed
            const std::vector<uint8_t> block = testDeviceDescriptors();
            setMsgBytes(ack.get(), 38, block.data(), std::min<size_t>(block.size(), payload - 5));
            put(std::move(ack));
            if (layout.newLayout) {
                ASSERT_TRUE(kernel->attached(attaches++)) << payload;
            }
        }
        if (!layout.newLayout) {
            EXPECT_TRUE(recorder->waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX, 4));
        }
        driver.reset();
    }
}
