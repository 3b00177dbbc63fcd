/*
 * Builds an RSA key and a certificate signed by that same key, whose issuer is its own subject
 * name, then turns either into PEM text. create makes the key, then the certificate, and gives
 * both to one object at once, so its destructor frees them on any later failure. The settings are
 * applied in order, and the first refusal stops the chain. keyPem and certificatePem write into a
 * memory BIO and copy its contents out, giving an empty string when the BIO or the write fails.
 */
#include "hub/SelfSignedCertificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "hub/OpenSslErrors.h"

namespace {

Failure takeErrors(const char* step) {
    return Failure(wxString(step) + ": " + takeOpenSslErrors("no detail"));
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // A memory BIO's data has no terminating null, so the length bounds the copy.
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

}  // namespace

Result<std::unique_ptr<SelfSignedCertificate>> SelfSignedCertificate::create(
    unsigned bits, const std::string& commonName, time_t notBefore, time_t notAfter,
    long serialNumber) {
    EVP_PKEY* key = EVP_RSA_gen(bits);
    if (!key)
        return takeErrors("RSA key generation failed");
    X509* cert = X509_new();
    if (!cert) {
        EVP_PKEY_free(key);
        return takeErrors("Certificate allocation failed");
    }
    // From here on, made owns key and cert; before this point the key had to be freed by hand.
    std::unique_ptr<SelfSignedCertificate> made(new SelfSignedCertificate(key, cert));

    X509_NAME* name = X509_get_subject_name(cert);
    // Version 2 is zero-based, meaning X.509 version 3. Zero days and seconds make each date
    // exactly the given time. The issuer is the subject name itself, and signing comes last so it
    // covers every field set before it.
    const bool ok =
        X509_set_version(cert, 2) == 1 &&
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serialNumber) == 1 &&
        X509_time_adj_ex(X509_getm_notBefore(cert), 0, 0, &notBefore) != nullptr &&
        X509_time_adj_ex(X509_getm_notAfter(cert), 0, 0, &notAfter) != nullptr &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0) == 1 &&
        X509_set_issuer_name(cert, name) == 1 && X509_set_pubkey(cert, key) == 1 &&
        X509_sign(cert, key, EVP_sha256()) > 0;
    if (!ok)
        return takeErrors("Certificate signing failed");
    return made;
}

SelfSignedCertificate::~SelfSignedCertificate() {
    X509_free(certificate_);
    EVP_PKEY_free(key_);
}

std::string SelfSignedCertificate::keyPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string text;
    if (bio && PEM_write_bio_PrivateKey(bio, key_, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        text = bioText(bio);
    }
    // BIO_free accepts a null BIO, so a failed BIO_new needs no separate path.
    BIO_free(bio);
    return text;
}

std::string SelfSignedCertificate::certificatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string text;
    if (bio && PEM_write_bio_X509(bio, certificate_) == 1)
        text = bioText(bio);
    BIO_free(bio);
    return text;
}
