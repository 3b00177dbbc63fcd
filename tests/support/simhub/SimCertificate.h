#pragma once
// Certificates made at test time: a hub's TLS identity for the server
// certificate cases, and ready-made client certificate files so that only
// the tests about generation pay for the client's own RSA-4096 key.

#include <openssl/ssl.h>

#include <string>

namespace simhub {

struct SimCertificate {
    std::string keyPem;
    std::string certificatePem;
};

// A self-signed certificate valid from now + notBeforeOffset to now +
// notAfterOffset (seconds; negative lies in the past). Empty texts when
// OpenSSL refuses.
SimCertificate makeSimCertificate(unsigned bits = 2048, const std::string& commonName = "simhub",
                                  long notBeforeOffset = -24 * 3600,
                                  long notAfterOffset = 365 * 24 * 3600);

// Sets ctx's certificate and key; false when OpenSSL refuses either.
bool useSimCertificate(SSL_CTX* ctx, const SimCertificate& certificate);

// Writes the client certificate file form: the key (encrypted with
// passphrase when it is not empty) followed by the certificate.
bool writeClientCertificateFile(const std::string& path, const SimCertificate& certificate,
                                const std::string& passphrase = std::string());

}  // namespace simhub
