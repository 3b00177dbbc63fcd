#include "tests/admin/HubLinks.h"

#include <gtest/gtest.h>

#include "core/records/ConnectionEvent.h"
#include "hub/TCPTransport.h"
#include "tests/support/simhub/SimCertificate.h"

using namespace testing_support;

namespace admin_test {

namespace {

// The state a recorded ConnectionEvent must carry before the destructor counts that connection as
// closed.
const int kClosedState = 5;

// One key each for the hubs and the client per test program: RSA keys are
// slow to make.
const simhub::SimCertificate& hubCertificate() {
    // A function-local static: it is built on the first call and then shared by every hub of the
    // test program.
    static const simhub::SimCertificate certificate = simhub::makeSimCertificate(2048, "SimHub");
    return certificate;
}
const simhub::SimCertificate& clientCertificate() {
    static const simhub::SimCertificate certificate = simhub::makeSimCertificate(2048, "CN");
    return certificate;
}

}  // namespace

simhub::SimHubOptions adminHubOptions(const std::string& password, int number) {
    simhub::SimHubOptions options;
    options.certificatePem = hubCertificate().certificatePem;
    options.keyPem = hubCertificate().keyPem;
    options.name = "SimHub " + std::to_string(number);
    options.serial = "SIM-ADMIN-" + std::to_string(number);
    // Only the last byte of the identity follows the number, cast to 8 bits, so hubs 1 and 2
    // differ but hubs 1 and 257 would not.
    options.uuid[15] = static_cast<uint8_t>(number);
    options.remoteAdmin = true;
    options.admin.password = password;
    options.admin.document = "-";  // answers administration requests
    return options;
}

HubLinks::HubLinks(Application* application)
    : application(application), registry(std::make_unique<ConnectionRegistry>(nullptr)) {
    simhub::ignoreSigpipe();
    application->configWriteString("/Settings/ClientId", "admin-test-client");
    const wxString path = application->getConfigFolder() + "/client.pem";
    simhub::writeClientCertificateFile(path.utf8_string(), clientCertificate());
    application->configWriteString("/General/SSLClientCert", path);
}

HubLinks::~HubLinks() {
    for (const auto& connection : connections) {
        const uint16_t id = connection->connectionId;
        postMessageInt(EVT_CLOSE_CONNECTION, id);
        // The recorder keeps every connection event since construction, so each pump rescans the
        // whole list for this id. EXPECT rather than ASSERT lets the loop still close the
        // remaining connections when one fails.
        EXPECT_TRUE(pumpUntil([&] {
            for (const auto& event : recorder.payloads<ConnectionEvent>(EVT_CONNECTION_CHANGED)) {
                if (event.connectionId == id && event.state == kClosedState)
                    return true;
            }
            return false;
        })) << "connection "
            << id << " did not close";
    }
    // The Connection objects are destroyed only after every close was waited for; pumpPending then
    // handles messages they left queued.
    connections.clear();
    pumpPending();
}

void HubLinks::open(uint16_t port, uint16_t id) {
    connections.push_back(std::make_unique<Connection>(
        std::make_unique<TCPTransport>(-1, application, "127.0.0.1", port, true), application, id,
        &driverSlot, registry.get()));
}

bool HubLinks::connect(const simhub::SimulatedHub& hub, uint16_t id) {
    open(hub.port(), id);
    // A count of at least one also passes when an earlier connection to the same hub already
    // completed a login.
    return pumpUntil([&] { return hub.receivedCount(MSG_LOGIN_COMPLETE) >= 1; });
}

}  // namespace admin_test
