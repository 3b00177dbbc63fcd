/*
 * Makes test TLS material as PEM text and hands it to OpenSSL or to files. makeSimCertificate asks
 * the hub's SelfSignedCertificate for a key and certificate valid relative to now.
 * useSimCertificate installs such a pair into an SSL_CTX. writeClientCertificateFile writes the
 * key, encrypted under a passphrase when one is given, followed by the certificate.
 */
#include "tests/support/simhub/SimCertificate.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <ctime>
#include <fstream>

#include "hub/SelfSignedCertificate.h"

namespace simhub {

SimCertificate makeSimCertificate(unsigned bits, const std::string& commonName,
                                  long notBeforeOffset, long notAfterOffset) {
    // With the default offsets the certificate is valid from one day ago to 365 days ahead.
    const time_t now = time(nullptr);
    const auto made = SelfSignedCertificate::create(bits, commonName, now + notBeforeOffset,
                                                    now + notAfterOffset, 7);
    if (!made)
        return SimCertificate();
    return SimCertificate{made.value()->keyPem(), made.value()->certificatePem()};
}

// Objects are freed whatever the outcome; the free functions accept null, so a parse failure needs
// no separate path, and the context keeps its own references.
bool useSimCertificate(SSL_CTX* ctx, const SimCertificate& certificate) {
    BIO* certBio = BIO_new_mem_buf(certificate.certificatePem.data(),
                                   static_cast<int>(certificate.certificatePem.size()));
    BIO* keyBio =
        BIO_new_mem_buf(certificate.keyPem.data(), static_cast<int>(certificate.keyPem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    const bool ok = ctx && cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(ctx, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    return ok;
}

bool writeClientCertificateFile(const std::string& path, const SimCertificate& certificate,
                                const std::string& passphrase) {
    std::string keyText = certificate.keyPem;
    // Re-encodes the key with AES-256-CBC; the memory BIO's bytes are copied before BIO_free,
    // since BIO_get_mem_data only points into the BIO.
    if (!passphrase.empty()) {
        BIO* in =
            BIO_new_mem_buf(certificate.keyPem.data(), static_cast<int>(certificate.keyPem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
        BIO_free(in);
        if (!key)
            return false;
        BIO* out = BIO_new(BIO_s_mem());
        const bool ok =
            PEM_write_bio_PrivateKey(out, key, EVP_aes_256_cbc(),
                                     reinterpret_cast<const unsigned char*>(passphrase.data()),
                                     static_cast<int>(passphrase.size()), nullptr, nullptr) == 1;
        char* data = nullptr;
        const long length = BIO_get_mem_data(out, &data);
        keyText.assign(data, static_cast<size_t>(length));
        BIO_free(out);
        EVP_PKEY_free(key);
        if (!ok)
            return false;
    }
    // Truncates an existing file; false when opening or writing failed.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << keyText << certificate.certificatePem;
    return static_cast<bool>(file);
}

}  // namespace simhub
