#pragma once
// An RSA key with a self-signed X.509 certificate (version 3, SHA-256),
// made with OpenSSL 3.0's current APIs. The client makes its own certificate
// this way; the simulated hub and the benchmarks make theirs too.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>
#include <string>

#include "core/Result.h"

class SelfSignedCertificate {
public:
    // A failure when OpenSSL refuses any step. notBefore and notAfter are
    // seconds since 1970 (UTC).
    static Result<std::unique_ptr<SelfSignedCertificate>> create(unsigned bits,
                                                                 const std::string& commonName,
                                                                 time_t notBefore, time_t notAfter,
                                                                 long serialNumber);
    ~SelfSignedCertificate();
    SelfSignedCertificate(const SelfSignedCertificate&) = delete;
    SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;

    EVP_PKEY* key() const { return key_; }
    X509* certificate() const { return certificate_; }

    // PEM texts: the private key unencrypted (PKCS#8), the certificate.
    std::string keyPem() const;
    std::string certificatePem() const;

private:
    SelfSignedCertificate(EVP_PKEY* key, X509* certificate)
        : key_(key), certificate_(certificate) {}

    EVP_PKEY* key_;
    X509* certificate_;
};
