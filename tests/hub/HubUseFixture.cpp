/*
 * Drives model tests against simulated hubs over TLS. SetUp gives the client a certificate and
 * short transport timings. startHub keeps each hub alive in hubs, and open or connect builds a
 * Connection over a TCPTransport to the hub's port. Every wait goes through pumpUntil, so the main
 * bus keeps handling posted events while the connection's threads deliver. summary renders a
 * connection's devices and groups as text such as "d5:1(Scanner)|g1:1", which the tests compare
 * against. TearDown ends the connections one by one from the last before it clears the hubs.
 */
#include "tests/hub/HubUseFixture.h"

#include "hub/TCPTransport.h"
#include "tests/support/simhub/SimCertificate.h"

using namespace testing_support;

namespace hub_test {

void HubUseTest::SetUp() {
    ModelTest::SetUp();
    simhub::ignoreSigpipe();
    setClientKeys();
}

void HubUseTest::TearDown() {
    while (!connections.empty())
        disconnect(connections.back()->connectionId);
    hubs.clear();
    ModelTest::TearDown();
}

void HubUseTest::setClientKeys() {
    const std::string path = home() + "/client.pem";
    // The certificate is written only when missing, so later tests sharing the same home reuse the
    // file.
    if (!fileExists(path))
        simhub::writeClientCertificateFile(path, testClientCertificate());
    setConfig("/Settings/ClientId", "e2e-client");
    setConfig("/General/SSLClientCert", wxString::FromUTF8(path));
    // Short waits, so that ending connections does not hold a test up.
    setConfig("/Transport/KeepAlivePeriod", "1");
    setConfig("/Transport/ConnectErrorCloseDelayMs", "100");
}

simhub::SimHubOptions HubUseTest::hubWith(std::vector<simhub::SimGroup> groups,
                                          std::vector<simhub::SimDevice> devices) {
    simhub::SimHubOptions options = hubOptions();
    // Every hub gets the name Hub7 and serial SER7; the tests' requests and config keys such as
    // "SER7.5" and "/Hubs/SER7" depend on these values.
    options.name = "Hub7";
    options.serial = "SER7";
    options.groups = std::move(groups);
    options.devices = std::move(devices);
    return options;
}

simhub::SimulatedHub& HubUseTest::startHub(simhub::SimHubOptions options) {
    std::string error;
    hubs.push_back(simhub::SimulatedHub::start(std::move(options), &error));
    // On a failed start the error text the simulator gave is attached to the failure.
    EXPECT_TRUE(hubs.back()) << error;
    return *hubs.back();
}

Connection& HubUseTest::open(simhub::SimulatedHub& hub, uint16_t id) {
    auto transport =
        std::make_unique<TCPTransport>(-1, app.get(), "127.0.0.1", hub.port(), hub.options().tls);
    connections.push_back(
        std::make_unique<Connection>(std::move(transport), app.get(), id, &driverSlot, nullptr));
    return *connections.back();
}

Connection& HubUseTest::connect(simhub::SimulatedHub& hub, uint16_t id) {
    Connection& connection = open(hub, id);
    // The record counts are taken from the hub first. The wait below ends when the model, read
    // under its lock, holds the same numbers for this id.
    const size_t devices = hub.currentDevices().size();
    const size_t groups = hub.currentGroups().size();
    const bool arrived = pumpUntil([&] {
        HubModel& m = model().model();
        HubModel::Lock held = m.lock();
        ConnectionState* state = m.findConnection(id);
        return state && state->devices.size() == devices && state->groups.size() == groups;
    });
    EXPECT_TRUE(arrived) << "the hub's records never reached the model";
    return connection;
}

bool HubUseTest::waitForEnd(uint16_t id) {
    // All recorded EVT_CONNECTION_CHANGED payloads are scanned each time, so an end posted before
    // the wait began still counts.
    return pumpUntil([&] {
        for (const ConnectionEvent& event :
             recorder->payloads<ConnectionEvent>(EVT_CONNECTION_CHANGED)) {
            if (event.connectionId == id && event.state == 5)
                return true;
        }
        return false;
    });
}

void HubUseTest::disconnect(uint16_t id) {
    postMessageInt(EVT_CLOSE_CONNECTION, id);
    EXPECT_TRUE(waitForEnd(id)) << "connection " << id << " did not end";
    // Events still queued after the end are pumped before the Connection is destroyed; only the
    // first Connection with this id is removed.
    pumpPending();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if ((*it)->connectionId == id) {
            connections.erase(it);
            break;
        }
    }
}

std::string HubUseTest::summary(uint16_t id) {
    HubModel& m = model().model();
    HubModel::Lock held = m.lock();
    ConnectionState* state = m.findConnection(id);
    if (!state)
        return std::string();
    std::string out;
    std::string sep;
    // Devices appear in the model's own order, so summaries also check ordering. A missing
    // connection gives "", the same summary a purged one is compared against.
    for (const DeviceEvent& d : state->devices) {
        out += sep + "d" + std::to_string(d.address) + ":" + std::to_string(d.state);
        if (!d.nickname.empty())
            out += "(" + d.nickname.utf8_string() + ")";
        sep = " ";
    }
    out += "|";
    sep.clear();
    for (const GroupEvent& g : state->groups) {
        out += sep + "g" + std::to_string(g.group) + ":" + std::to_string(g.state);
        sep = " ";
    }
    return out;
}

bool HubUseTest::waitForSummary(uint16_t id, const std::string& expected) {
    return pumpUntil([&] { return summary(id) == expected; });
}

bool HubUseTest::waitForPosted(int messageId, size_t n) {
    // The count is "at least n", so posts made before the wait began also satisfy it.
    return pumpUntil([&] { return recorder->count(messageId) >= n; });
}

std::vector<int> HubUseTest::handedTypes(uint16_t id) const {
    std::vector<int> out;
    for (const RecordingDriver::Handed& handed : usbSide.handed()) {
        if (handed.connectionId == id && !handed.bytes.empty())
            out.push_back(static_cast<uint8_t>(handed.bytes[0]));
    }
    return out;
}

}  // namespace hub_test
