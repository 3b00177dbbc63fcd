/*
 * Builds the shared setup for the TLS tests: the constructor writes the program's one client
 * certificate to a PEM file in the fixture's own folder and sets /General/SSLClientCert to that
 * path, so transports made afterwards can find it. startHub starts a simulated hub, connectTo
 * opens a TCP link to its port with the fixture's owner attached, and connectSecure then upgrades
 * that link to TLS. login sends a login message on a connected transport and returns whatever
 * readMsgWithin reads back.
 */
#include "tests/hub/TlsFixture.h"

#include "hub/GrowableBuffer.h"
#include "tests/support/simhub/SimHubMessages.h"

namespace hub_test {

const simhub::SimCertificate& testClientCertificate() {
    // A function-local static: the key is generated on the first call only, and every later test
    // in the program reuses it.
    static const simhub::SimCertificate certificate = simhub::makeSimCertificate(2048, "CN");
    return certificate;
}

TlsFixture::TlsFixture() {
    simhub::ignoreSigpipe();
    const std::string path = dir.file("client.pem");
    simhub::writeClientCertificateFile(path, testClientCertificate());
    app.configWriteString("/General/SSLClientCert", wxString::FromUTF8(path));
}

std::unique_ptr<simhub::SimulatedHub> TlsFixture::startHub(simhub::SimHubOptions options) {
    std::string error;
    auto hub = simhub::SimulatedHub::start(std::move(options), &error);
    EXPECT_TRUE(hub) << error;
    return hub;
}

std::unique_ptr<TestTransport> TlsFixture::connectTo(const simhub::SimulatedHub& hub, bool secure) {
    // The owner must be set before connect(); a non-empty error fails the test, but the transport
    // is still returned so the caller can inspect it.
    auto transport = std::make_unique<TestTransport>(-1, &app, "127.0.0.1", hub.port(), secure);
    transport->setConnection(&owner);
    const wxString error = transport->connect().error();
    EXPECT_EQ(error, "");
    return transport;
}

wxString TlsFixture::connectSecure(const simhub::SimulatedHub& hub,
                                   std::unique_ptr<TestTransport>* out) {
    *out = connectTo(hub);
    // Defaults to secure; only the upgrade's error text is returned, while the connect error was
    // already checked in connectTo.
    return (*out)->upgradeToSecure().error();
}

ProtocolMsgPtr TlsFixture::login(TestTransport& transport) {
    // A 160-byte login message whose text fields are written at fixed offsets and widths; send or
    // read failure both yield null.
    ProtocolMsgPtr msg(newProtocolMsg(MSG_LOGIN, 160));
    setMsgTextField(msg.get(), 33, 64, "test-client");
    setMsgTextField(msg.get(), 97, 64, "testhost");
    setMsgTextField(msg.get(), 161, 32, "3.1.20.1");
    GrowableBuffer frame;
    if (!transport.sendMsg(std::move(msg), frame))
        return nullptr;
    return readMsgWithin(transport);
}

wxString TlsFixture::serialOf(const ProtocolMsg* reply) {
    using namespace simhub::login_reply;
    return msgUtf8Field(reply, SERVER_SERIAL, SERIAL_SIZE);
}

std::string TlsFixture::pinFile(const std::string& serial) const {
    return dir.file("vnxcerts/" + serial + ".pem");
}

}  // namespace hub_test
