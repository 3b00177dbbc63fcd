/*
 * Checks a hub's X.509 certificate against a PEM file pinned for its serial, and pins the first
 * certificate seen when the setting allows it. check passes the serial through checkSerial before
 * pinName turns it into a path, and creates the configuration and pin folders when missing. It
 * then either compares the certificate with the stored pin through X509_cmp or writes a new pin.
 * The static helpers let other code validate serials, name pin files and test PEM text the way a
 * connection reads them.
 */
#include "hub/HubCertificatePins.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <climits>
#include <string>

#include "core/Application.h"
#include "core/CertFiles.h"
#include "core/ConfigKeys.h"
#include "core/ControlCharacters.h"
#include "core/FileOwnership.h"
#include "core/HubLineKind.h"
#include "core/HubLineSource.h"
#include "core/LogHubLine.h"
#include "hub/AtomicFile.h"

namespace {

constexpr size_t MAX_SERIAL_LENGTH = 36;

// Takes ownership of bio and frees it whether or not a certificate was read. A null bio, as from a
// file that cannot be opened, gives null.
X509* readPinned(BIO* bio) {
    if (!bio)
        return nullptr;
    X509* pinned = PEM_read_bio_X509_AUX(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return pinned;
}

X509* readPinned(const std::string& file) {
    return readPinned(BIO_new_file(file.c_str(), "r"));
}

// The certificate's PEM text, copied out of a memory BIO. It is empty when the BIO cannot be made
// or the write fails, and check treats that as a failure to save.
std::string pemOf(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string text;
    if (bio && PEM_write_bio_X509(bio, certificate) == 1) {
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        if (length > 0)
            text.assign(data, static_cast<size_t>(length));
    }
    BIO_free(bio);
    return text;
}

}  // namespace

bool HubCertificatePins::isPlainSerial(const wxString& serial) {
    return checkSerial(serial).ok();
}

Status HubCertificatePins::checkSerial(const wxString& serial) {
    if (serial.empty())
        return Failure("Hub sent no serial number; its certificate cannot be pinned");
    // The serial as the log shows it: printable, and never longer than a
    // serial may be (a hub chooses its length).
    const bool tooLong = serial.length() > MAX_SERIAL_LENGTH;
    // shown is built before either test, so both refusals quote the same printable form of at most
    // 36 characters, with "..." appended when the serial was longer.
    const wxString shown =
        replaceControlCharacters(serial.Left(MAX_SERIAL_LENGTH)) + (tooLong ? "..." : "");
    if (tooLong) {
        return Failure(wxString::Format(
            "Hub serial number \"%s\" is refused as a name: it has %lu characters, at most %lu "
            "are allowed",
            shown, static_cast<unsigned long>(serial.length()),
            static_cast<unsigned long>(MAX_SERIAL_LENGTH)));
    }
    // A leading "." is refused outright, so ".", ".." and hidden names never reach pinName. The
    // loop then requires every character to come from the allowed set: "ab/../x" fails on "/",
    // while "HUB-01.a" passes.
    bool plain = serial[0] != '.';
    for (wxUniChar c : serial) {
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-');
    }
    if (!plain) {
        return Failure(wxString::Format(
            "Hub serial number \"%s\" is refused as a name: only letters, digits, \".\", \"_\" "
            "and \"-\" are allowed, and no \".\" first",
            shown));
    }
    return Status();
}

wxString HubCertificatePins::pinName(const wxString& serial) {
    if (!isPlainSerial(serial))
        return wxString();
    return wxString(kHubCertFolder) + "/" + serial + ".pem";
}

bool HubCertificatePins::isReadablePin(const std::string& pem) {
    // BIO_new_mem_buf takes an int length, so text longer than INT_MAX is refused before the cast.
    // Empty text holds no certificate.
    if (pem.empty() || pem.size() > static_cast<size_t>(INT_MAX))
        return false;
    X509* certificate = readPinned(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    // What the reader left behind is not this caller's business.
    ERR_clear_error();
    // X509_free accepts null, and only whether a certificate came out is kept.
    X509_free(certificate);
    return certificate != nullptr;
}

wxString HubCertificatePins::fingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return wxString();
    wxString text;
    // A 32-byte SHA-256 digest gives 32 hex pairs joined by 31 colons, 95 characters in all. A
    // failed digest gives an empty string.
    for (unsigned int i = 0; i < length; ++i) {
        if (i)
            text += ":";
        text += wxString::Format("%02X", digest[i]);
    }
    return text;
}

Status HubCertificatePins::check(const wxString& serial, X509* certificate,
                                 const HubLineSource& from) {
    // Such a serial never names a file: the hub is refused for it.
    if (Status plain = checkSerial(serial); !plain) {
        logHubLine(HubLineKind::ConnectionError, from, wxLOG_Error, plain.error());
        return plain;
    }
    // Without an application or a configuration folder there is nowhere to keep a pin, so the
    // check fails before any file is read.
    const wxString configFolder = application ? application->getConfigFolder() : wxString();
    if (configFolder.empty())
        return Failure(wxString::Format("Unable to save cert for server %s", serial));

    const wxString folder = configFolder + "/" + kHubCertFolder;
    if (!wxFileName::DirExists(configFolder)) {
        // The configuration folder holds secrets: only its owner may enter.
        wxFileName::Mkdir(configFolder, 0700, wxPATH_MKDIR_FULL);
    }
    // The pin folder is handed to the invoking user on every check, whether or not it already
    // existed.
    if (!wxFileName::DirExists(folder))
        wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
    chownToInvokingUser(folder);

    // pinName cannot be empty here, because the serial has already passed checkSerial.
    const wxString file = configFolder + "/" + pinName(serial);
    const std::string fileName(file.fn_str());
    // A pin file that is missing or holds no readable certificate counts as no pin and falls
    // through to registration. A readable one decides the check alone.
    if (X509* pinned = readPinned(fileName)) {
        const bool same = X509_cmp(pinned, certificate) == 0;
        X509_free(pinned);
        if (!same)
            return Failure("Cert DOES NOT match previous connection cert");
        return Status();
    }

    // Without auto-registration an unknown hub is refused and nothing is written.
    if (!application || !readSetting(application, config::kAutoRegisterHubCert)) {
        return Failure(wxString::Format("No cert for server %s", serial));
    }
    const auto unsaved = [&](const wxString& why) {
        logHubLine(HubLineKind::ConnectionError, from, wxLOG_Error,
                   wxString::Format("Writing %s failed: %s", file, why));
        return Failure(wxString::Format("Unable to save cert for server %s", serial));
    };
    const std::string pem = pemOf(certificate);
    // A certificate without a PEM form fails with no system error to name.
    if (pem.empty())
        return unsaved(wxString());
    // The pin is written through writeFileAtomically with mode 0644 and then handed to the
    // invoking user. A write error's text becomes the reason in the logged line.
    if (Status written = writeFileAtomically(fileName, pem, 0644); !written)
        return unsaved(written.error());
    chownToInvokingUser(file);
    // Multicast DNS lets anyone appear as any number of new hubs: each
    // one's first login is a line of its connections.
    logHubLine(HubLineKind::Connection, from, wxLOG_Message,
               wxString::Format("Registered the certificate of hub %s, SHA-256 fingerprint %s",
                                serial, fingerprint(certificate)));
    return Status();
}
