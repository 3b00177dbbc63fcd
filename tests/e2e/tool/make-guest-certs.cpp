// make-guest-certs DIR: the TLS identities of a guest test, made once on the
// build machine, where key generation is quick (under software emulation the
// guest would spend most of its time on it): the simulated hub's certificate
// and key, and the client's certificate file (key, then certificate).

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "hub/SelfSignedCertificate.h"

namespace {

bool write(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-guest-certs DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const time_t now = std::time(nullptr);
    const time_t year = 365 * 24 * 3600;
    const auto hub = SelfSignedCertificate::create(2048, "SimHub", now - 3600, now + 10 * year, 1);
    const auto client =
        SelfSignedCertificate::create(2048, "e2e-guest", now - 3600, now + 10 * year, 2);
    if (!hub || !client) {
        const wxString& error = !client ? client.error() : hub.error();
        std::fprintf(stderr, "make-guest-certs: %s\n", error.utf8_string().c_str());
        return 1;
    }
    const SelfSignedCertificate& hubCertificate = *hub.value();
    const SelfSignedCertificate& clientCertificate = *client.value();
    const bool written =
        write(dir + "/hub-cert.pem", hubCertificate.certificatePem()) &&
        write(dir + "/hub-key.pem", hubCertificate.keyPem()) &&
        write(dir + "/client.pem", clientCertificate.keyPem() + clientCertificate.certificatePem());
    if (!written) {
        std::fprintf(stderr, "make-guest-certs: cannot write to %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
