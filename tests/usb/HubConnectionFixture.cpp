/*
 * Builds the hub-connected fixture: a simulated hub, a client certificate and id in the
 * configuration, the started driver, then a TCP connection to the hub that is driven until it is
 * logged in.
 */
#include "tests/usb/HubConnectionFixture.h"

#include "hub/TCPTransport.h"
#include "tests/support/simhub/SimCertificate.h"

namespace usb_testing {

void HubConnectionFixture::connectToHub(const simhub::SimHubOptions& options,
                                        const std::string& clientId) {
    // Each ASSERT_TRUE below returns from this function on failure, so later steps never run
    // against a missing hub or driver.
    std::string error;
    hubServer = simhub::SimulatedHub::start(options, &error);
    ASSERT_TRUE(hubServer) << error;

    const std::string certificate = dir.file("client.pem");
    simhub::writeClientCertificateFile(certificate, simhub::makeSimCertificate(2048, "CN"));
    app.configWriteString("/General/SSLClientCert", wxString::FromUTF8(certificate));
    app.configWriteString("/Settings/ClientId", wxString::FromUTF8(clientId));

    ASSERT_TRUE(startDriver());
    // The slot must hold the driver before the connection is built, because the connection is
    // given the slot to reach the driver.
    slot.store(driver.get());
    connection = std::make_unique<Connection>(
        std::make_unique<TCPTransport>(-1, &app, "127.0.0.1", hubServer->port(), true), &app, 1,
        &slot, nullptr);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return connection->getState() == kLoggedIn; }));
}

}  // namespace usb_testing
