// Pinned hub certificates (trust on first use) and the client's own
// certificate, against the simulated hub with real files in a private
// configuration folder.

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <filesystem>
#include <future>

#include "core/Bus.h"
#include "core/records/GetPasswordPayload.h"
#include "hub/HubCertificatePins.h"
#include "tests/hub/TlsFixture.h"
#include "tests/support/BusHarness.h"
#include "tests/support/LogCapture.h"

using namespace hub_test;
using namespace simhub;
using namespace std::chrono_literals;
using testing_support::fileExists;
using testing_support::fileMode;
using testing_support::LogCapture;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

wxString fingerprintOf(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    const wxString text = HubCertificatePins::fingerprint(certificate);
    X509_free(certificate);
    return text;
}

std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class HubCertificates : public TlsFixture {
protected:
    // Logs in to the hub and checks its certificate against the pins.
    wxString loginAndCheck(const SimulatedHub& hub) {
        std::unique_ptr<TestTransport> t;
        const wxString error = connectSecure(hub, &t);
        if (!error.empty())
            return "handshake: " + error;
        ProtocolMsgPtr reply = login(*t);
        if (!reply)
            return "no login reply";
        return t->checkPeerCert(serialOf(reply.get())).error();
    }

    SimHubOptions hubWith(const std::string& serial, const SimCertificate& certificate) {
        SimHubOptions options;
        options.serial = serial;
        options.certificatePem = certificate.certificatePem;
        options.keyPem = certificate.keyPem;
        return options;
    }
};

TEST_F(HubCertificates, FirstLoginPinsAndOnlyThatCertificatePassesLater) {
    const SimCertificate first = makeSimCertificate();
    const SimCertificate other = makeSimCertificate();
    auto hub = startHub(hubWith("SIM-PIN", first));
    {
        LogCapture log;
        EXPECT_EQ(loginAndCheck(*hub), "");
        EXPECT_EQ(readFile(pinFile("SIM-PIN")), first.certificatePem);
        EXPECT_TRUE(log.contains(wxLOG_Message,
                                 "Registered the certificate of hub SIM-PIN, "
                                 "SHA-256 fingerprint " +
                                     fingerprintOf(first.certificatePem)))
            << log.text();
    }
    {
        LogCapture log;
        EXPECT_EQ(loginAndCheck(*hub), "");
        EXPECT_FALSE(log.contains("Registered")) << log.text();
    }
    auto impostor = startHub(hubWith("SIM-PIN", other));
    EXPECT_EQ(loginAndCheck(*impostor), "Cert DOES NOT match previous connection cert");
    EXPECT_EQ(readFile(pinFile("SIM-PIN")), first.certificatePem);
}

TEST_F(HubCertificates, UnknownHubIsRefusedWhenAutoRegisterIsOff) {
    app.configWriteBool("/General/AutoRegisterHubCert", false);
    auto hub = startHub(hubWith("SIM-NEW", makeSimCertificate()));
    EXPECT_EQ(loginAndCheck(*hub), "No cert for server SIM-NEW");
    EXPECT_FALSE(fileExists(pinFile("SIM-NEW")));
}

TEST_F(HubCertificates, EmptyPinFileIsRegisteredAgain) {
    const SimCertificate certificate = makeSimCertificate();
    std::filesystem::create_directories(dir.file("vnxcerts"));
    writeFile(pinFile("SIM-EMPTY"), "");
    auto hub = startHub(hubWith("SIM-EMPTY", certificate));
    EXPECT_EQ(loginAndCheck(*hub), "");
    EXPECT_EQ(readFile(pinFile("SIM-EMPTY")), certificate.certificatePem);
}

TEST_F(HubCertificates, SerialThatIsNotAPlainNameWritesNothing) {
    const std::vector<std::string> before = filesBelow(dir.path());
    auto hub = startHub(hubWith("../evil", makeSimCertificate()));
    EXPECT_EQ(loginAndCheck(*hub),
              "Hub serial number \"../evil\" is refused as a name: only letters, digits, \".\", "
              "\"_\" and \"-\" are allowed, and no \".\" first");
    EXPECT_EQ(filesBelow(dir.path()), before);
    EXPECT_FALSE(fileExists(std::filesystem::path(dir.path()).parent_path() / "evil.pem"));
}

// A serial is refused for what it is, never reported as a certificate that
// does not match its pin. The serial field of a login reply holds 37 bytes
// without an end mark, one more than a name may have.
TEST_F(HubCertificates, SerialsThatCannotNameAPinAreRefusedAsNames) {
    const SimCertificate pem = makeSimCertificate();
    BIO* bio = BIO_new_mem_buf(pem.certificatePem.data(), int(pem.certificatePem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(certificate, nullptr);
    struct Case {
        wxString serial;
        const char* refusal;
    };
    const Case cases[] = {
        {"1234567890123456789012345678901234567",
         "Hub serial number \"123456789012345678901234567890123456...\" is refused as a name: it "
         "has 37 characters, at most 36 are allowed"},
        {wxString('A', 5000),
         "Hub serial number \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA...\" is refused as a name: it "
         "has 5000 characters, at most 36 are allowed"},
        {"..", "Hub serial number \"..\" is refused as a name: only letters"},
        {"SER\x1b[2J", "Hub serial number \"SER?[2J\" is refused as a name: only letters"},
        {"", "Hub sent no serial number; its certificate cannot be pinned"},
    };
    const std::vector<std::string> before = filesBelow(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        LogCapture log;
        const wxString refusal = HubCertificatePins(&app).check(c.serial, certificate).error();
        EXPECT_TRUE(refusal.StartsWith(c.refusal)) << refusal;
        EXPECT_TRUE(log.contains(wxLOG_Error, refusal)) << log.text();
        EXPECT_FALSE(log.contains("DOES NOT match")) << log.text();
    }
    X509_free(certificate);
    EXPECT_EQ(filesBelow(dir.path()), before);
}

TEST(HubCertificatePins, OnlyPlainSerialsNameFiles) {
    struct Case {
        const char* serial;
        bool plain;
    };
    const Case cases[] = {
        {"VX02-Hub_1.201", true},
        {"123456789012345678901234567890123456", true},  // 36 characters
        {"1234567890123456789012345678901234567", false},
        {"", false},
        {".hidden", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"tab\there", false},
        {"space here", false},
        {"\xc3\xa9t\xc3\xa9", false},
    };
    for (const Case& c : cases) {
        const wxString serial = wxString::FromUTF8(c.serial);
        EXPECT_EQ(HubCertificatePins::isPlainSerial(serial), c.plain) << c.serial;
        EXPECT_EQ(HubCertificatePins::pinName(serial), c.plain ? "vnxcerts/" + serial + ".pem" : "")
            << c.serial;
    }
}

// A pin put in place by hand under pinName (letter case kept) is the file
// the next login compares with.
TEST_F(HubCertificates, APinStoredUnderItsNameIsTheOneALoginReads) {
    const SimCertificate hubs = makeSimCertificate();
    const SimCertificate stored = makeSimCertificate();
    auto hub = startHub(hubWith("SimHub-Mixed.3", hubs));
    std::filesystem::create_directories(dir.file("vnxcerts"));
    writeFile(dir.file(HubCertificatePins::pinName("SimHub-Mixed.3").utf8_string()),
              stored.certificatePem);
    EXPECT_EQ(loginAndCheck(*hub), "Cert DOES NOT match previous connection cert");
    writeFile(dir.file(HubCertificatePins::pinName("SimHub-Mixed.3").utf8_string()),
              hubs.certificatePem);
    EXPECT_EQ(loginAndCheck(*hub), "");
    EXPECT_EQ(filesBelow(dir.file("vnxcerts")), std::vector<std::string>{"SimHub-Mixed.3.pem"});
}

TEST(HubCertificatePins, OnlyAPemCertificateIsAReadablePin) {
    const SimCertificate certificate = makeSimCertificate();
    struct Case {
        const char* what;
        std::string text;
        bool readable;
    };
    const Case cases[] = {
        {"certificate", certificate.certificatePem, true},
        {"text before it", "Subject: sim\n" + certificate.certificatePem, true},
        {"key then certificate", certificate.keyPem + certificate.certificatePem, true},
        {"key only", certificate.keyPem, false},
        {"empty", "", false},
        {"plain text", "not a certificate\n", false},
        {"cut short", certificate.certificatePem.substr(0, certificate.certificatePem.size() / 2),
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HubCertificatePins::isReadablePin(c.text), c.readable) << c.what;
}

class ClientCertificate : public TlsFixture {
protected:
    ClientCertificate() { app.configWriteString("/General/SSLClientCert", ""); }
    std::string clientFile() const { return dir.file("vnx_client_cert.pem"); }
};

TEST_F(ClientCertificate, GeneratedOnceInTheConfigurationFolderAndReused) {
    auto hub = startHub();
    {
        LogCapture log;
        std::unique_ptr<TestTransport> t;
        ASSERT_EQ(connectSecure(*hub, &t), "");
        EXPECT_TRUE(log.contains("Client certificate not found, generating self-signed cert"));
        EXPECT_TRUE(log.contains("Using client cert " + wxString::FromUTF8(clientFile())));
    }
    const std::string contents = readFile(clientFile());
    EXPECT_EQ(fileMode(clientFile()), 0600);
    // The key first, then the certificate, in the one file.
    const size_t key = contents.find("-----BEGIN PRIVATE KEY-----");
    const size_t certificate = contents.find("-----BEGIN CERTIFICATE-----");
    EXPECT_EQ(key, 0u);
    ASSERT_NE(certificate, std::string::npos);
    ASSERT_TRUE(hub->waitForHandshakes(1));
    EXPECT_EQ(hub->lastClientCertificatePem(), contents.substr(certificate));
    // Nothing else was left in the folder (no temporary file).
    EXPECT_EQ(filesBelow(dir.path()),
              (std::vector<std::string>{"client.pem", "vnx_client_cert.pem"}));

    BIO* bio = BIO_new_mem_buf(contents.data(), static_cast<int>(contents.size()));
    X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);  // skips the key block
    BIO_free(bio);
    ASSERT_TRUE(x509);
    EXPECT_EQ(EVP_PKEY_get_bits(X509_get0_pubkey(x509)), 4096);
    char subject[256];
    X509_NAME_oneline(X509_get_subject_name(x509), subject, sizeof subject);
    EXPECT_STREQ(subject, "/CN=CN");
    X509_free(x509);

    LogCapture log;
    std::unique_ptr<TestTransport> again;
    ASSERT_EQ(connectSecure(*hub, &again), "");
    EXPECT_FALSE(log.contains("generating")) << log.text();
    EXPECT_EQ(readFile(clientFile()), contents);
    ASSERT_TRUE(hub->waitForHandshakes(2));
    EXPECT_EQ(hub->lastClientCertificatePem(), contents.substr(certificate));
}

TEST_F(ClientCertificate, FileThatCannotBeLoadedIsReportedAndKept) {
    writeFile(clientFile(), "not a certificate\n");
    auto hub = startHub();
    std::unique_ptr<TestTransport> t;
    const wxString error = connectSecure(*hub, &t);
    EXPECT_TRUE(error.StartsWith("Unable to use client cert " + wxString::FromUTF8(clientFile())))
        << error;
    EXPECT_EQ(readFile(clientFile()), "not a certificate\n");
}

TEST_F(ClientCertificate, PassPhraseIsAskedOnTheMainThreadWithATimeOut) {
    ASSERT_TRUE(writeClientCertificateFile(clientFile(), testClientCertificate(), "sesame"));
    const std::string contents = readFile(clientFile());
    app.configWriteInt("/Transport/PassphraseTimeoutMs", 300, false);
    auto hub = startHub();

    struct Case {
        const char* what;
        bool answer;
        const char* passphrase;
        bool accepted;
    };
    const Case cases[] = {
        {"right pass phrase", true, "sesame", true},
        {"wrong pass phrase", true, "open", false},
        {"nobody answers", false, "", false},
    };
    for (const Case& c : cases) {
        int prompts = 0;
        BusBindings bindings;
        if (c.answer) {
            bindings.bind(EVT_GET_PASSWORD, [&](wxThreadEvent& event) {
                GetPasswordPayload payload;
                if (!readPayload(event, &payload))
                    return;
                ++prompts;
                payload.rendezvous->answer(c.passphrase);
            });
        }
        auto t = connectTo(*hub);
        auto upgrade = std::async(std::launch::async, [&] { return t->upgradeToSecure().error(); });
        ASSERT_TRUE(testing_support::pumpUntil([&] {
            return upgrade.wait_for(0s) == std::future_status::ready;
        })) << c.what;
        const wxString error = upgrade.get();
        if (c.accepted) {
            EXPECT_EQ(error, "") << c.what;
        } else {
            EXPECT_TRUE(error.StartsWith("Unable to use client cert")) << c.what << ": " << error;
        }
        EXPECT_EQ(prompts, c.answer ? 1 : 0) << c.what;
        EXPECT_EQ(readFile(clientFile()), contents) << c.what;
    }
}

}  // namespace
