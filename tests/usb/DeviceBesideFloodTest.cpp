// A device's transfers go on while other hubs flood the client with texts it
// cannot take in: the main thread holds the bus full (as a window that has
// fallen behind does), the flooding hubs' texts of 96 KiB wait for it and
// fill the message pool's share for large messages, and still every 128 KiB
// bulk reply of the device's hub is read and reaches the kernel's end, for
// several keep-alive periods, and no hub is dropped meanwhile. With the
// replies in the shared pool the first of them waited there until the bus
// was taken in again.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/Bus.h"
#include "core/BusQueue.h"
#include "core/HubMemory.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "hub/TCPTransport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/simhub/SimCertificate.h"
#include "tests/usb/HubConnectionFixture.h"

using namespace usb_testing;
using testing_support::pumpUntil;
using testing_support::SimUsbDevice;
using testing_support::waitUntil;

namespace {

constexpr uint32_t kAddress = 7;
constexpr uint32_t kTransfer = 128 * 1024;
// Each reply: the transfer's data behind the reply's fields.
constexpr size_t kReplyBytes = kTransfer + 37;
// Hubs enough, with texts enough, to fill the share for large messages
// while the bus is held: each hub's protocol handler holds up to 16 MiB.
constexpr size_t kFloodingHubs = 4;
constexpr uint32_t kTextBytes = 96 * 1024;
constexpr size_t kTextsPerHub = 400;
// Keep-alive rounds of the device's hub to go through while held: past the
// keep-alive and not-reading limits of 3 s, a ping a second.
constexpr int kPingsWhileHeld = 5;

const simhub::SimCertificate& hubCertificate() {
    static const simhub::SimCertificate certificate = simhub::makeSimCertificate(2048, "SimHub");
    return certificate;
}

class DeviceBesideFlood : public HubConnectionFixture {
protected:
    void SetUp() override {
        app.configWriteInt("/Transport/KeepAlivePeriod", 1, false);
        app.configWriteInt("/Transport/KeepAliveTimeout", 3, false);
        app.configWriteInt("/Transport/NotReadingTimeout", 3, false);
        simhub::SimHubOptions options;
        options.certificatePem = hubCertificate().certificatePem;
        options.keyPem = hubCertificate().keyPem;
        simhub::SimDevice record;
        record.address = kAddress;
        options.devices.push_back(record);
        testing_support::SimUsbDeviceConfig device;
        device.sourceAndSink = true;
        options.usbDevices[kAddress] = device;
        options.compressAbove = UINT32_MAX;
        options.onPing = [this] { ++devicePings; };
        ASSERT_NO_FATAL_FAILURE(connectToHub(options, "device-beside-flood"));
        hub.setResponder(
            [this](uint16_t, ProtocolMsgPtr msg) { connection->queueMsg(std::move(msg)); });
    }

    void TearDown() override {
        // The flood ends and the bus is taken in again, whatever failed.
        for (const auto& server : floodServers)
            server->stop();
        for (const auto& flooding : floodConnections)
            postMessageInt(EVT_CLOSE_CONNECTION, flooding->connectionId);
        EXPECT_TRUE(pumpUntil([&] {
            for (const auto& flooding : floodConnections) {
                if (flooding->getState() != 5)
                    return false;
            }
            return true;
        }));
        floodConnections.clear();
        floodServers.clear();
        driver.reset();
        connection.reset();
        hubServer.reset();
    }

    // Uses the device through the bus and configures it.
    std::shared_ptr<KernelEnd> useDevice() {
        QualifiedAddressPayload use;
        use.address = kAddress;
        use.connectionId = 1;
        postMessage(EVT_PERFORM_USE_DEVICE, use);
        EXPECT_TRUE(pumpUntil([&] { return kernel->attachCount() == 1; }));
        std::shared_ptr<KernelEnd> end = kernel->attached(0);
        end->submit(controlCommand(1, 0, {0x00, 9, 1, 0, 0, 0, 0, 0}, 0));
        EXPECT_EQ(expectAnswer(*end).header.status, 0);
        return end;
    }

    void startFloodingHubs() {
        for (size_t i = 0; i < kFloodingHubs; ++i) {
            simhub::SimHubOptions options;
            options.certificatePem = hubCertificate().certificatePem;
            options.keyPem = hubCertificate().keyPem;
            options.serial = "SIM-FLOOD-" + std::to_string(i + 1);
            options.name = "Flood Hub " + std::to_string(i + 1);
            // The same text each time, framed once: the hubs keep up on a
            // busy machine, answering every ping.
            options.serverMessages = {kTextsPerHub, kTextBytes, true};
            std::string error;
            auto server = simhub::SimulatedHub::start(options, &error);
            ASSERT_TRUE(server) << error;
            floodConnections.push_back(std::make_unique<Connection>(
                std::make_unique<TCPTransport>(-1, &app, "127.0.0.1", server->port(), true), &app,
                static_cast<uint16_t>(10 + i), &slot, nullptr));
            floodServers.push_back(std::move(server));
        }
    }

    std::atomic<int> devicePings{0};
    std::vector<std::unique_ptr<simhub::SimulatedHub>> floodServers;
    std::vector<std::unique_ptr<Connection>> floodConnections;
};

TEST_F(DeviceBesideFlood, BulkRepliesToTheClientsRequestsPassOtherHubsTexts) {
    const std::shared_ptr<KernelEnd> end = useDevice();
    ASSERT_TRUE(end);
    testing_support::LogCapture log;

    // The main thread stops taking messages in: the bus fills.
    while (busQueue().size() < busQueue().capacity())
        postMessage(EVT_SHOW_ABOUT);
    ASSERT_NO_FATAL_FAILURE(startFloodingHubs());
    // The flooding hubs' texts wait for the bus, until the shared share for
    // large messages has no room left for a reply of the device.
    hub_memory::Pool& pool = hub_memory::messages();
    ASSERT_TRUE(waitUntil([&] { return pool.waiting() > 0; }))
        << pool.held() << " bytes held in the message pool";
    EXPECT_GT(pool.held() + kReplyBytes, hub_memory::kLargeShareBytes);

    // Transfer after transfer, through several keep-alive rounds.
    const int pingsBefore = devicePings;
    uint32_t seqnum = 100;
    int transfers = 0;
    while (devicePings < pingsBefore + kPingsWhileHeld || transfers < 8) {
        end->submit(transferCommand(++seqnum, SimUsbDevice::kBulkInEndpoint, kTransfer));
        KernelEnd::Answer answer;
        ASSERT_TRUE(end->read(&answer)) << "transfer " << transfers << " got no answer";
        ASSERT_EQ(answer.header.status, 0);
        ASSERT_EQ(answer.data.size(), kTransfer);
        ++transfers;
    }
    // The bus was held all along, and no hub was dropped.
    EXPECT_GE(busQueue().size(), busQueue().capacity());
    EXPECT_EQ(connection->getState(), kLoggedIn);
    for (const auto& flooding : floodConnections)
        EXPECT_EQ(flooding->getState(), kLoggedIn) << flooding->connectionId;
    EXPECT_FALSE(log.contains(wxLOG_Warning, "keepalive timeout")) << log.text();
    EXPECT_FALSE(log.contains(wxLOG_Warning, "Hub stopped reading")) << log.text();
}

}  // namespace
