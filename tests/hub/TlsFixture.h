#pragma once
// A fixture for the TLS tests: a configuration folder of its own, a
// ready-made client certificate (only the generation tests pay for the
// client's RSA-4096 key) and helpers to reach a simulated hub and log in.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/hub/HubTestSupport.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/TempHome.h"
#include "tests/support/simhub/SimCertificate.h"
#include "tests/support/simhub/SimulatedHub.h"

namespace hub_test {

// One RSA-2048 client certificate per test program.
const simhub::SimCertificate& testClientCertificate();

class TlsFixture : public ::testing::Test {
protected:
    TlsFixture();

    std::unique_ptr<simhub::SimulatedHub> startHub(simhub::SimHubOptions options = {});
    // A transport with a TCP connection to the hub; TLS is not set up yet.
    std::unique_ptr<TestTransport> connectTo(const simhub::SimulatedHub& hub, bool secure = true);
    // Connects and sets up TLS; the upgrade's error text (empty on success).
    wxString connectSecure(const simhub::SimulatedHub& hub, std::unique_ptr<TestTransport>* out);
    // Sends MSG_LOGIN and reads the hub's reply (null when none came).
    ProtocolMsgPtr login(TestTransport& transport);
    static wxString serialOf(const ProtocolMsg* reply);
    std::string pinFile(const std::string& serial) const;

    testing_support::TempDir dir;
    testing_support::FakeApplication app{dir.path()};
    FakeOwner owner;
};

}  // namespace hub_test
