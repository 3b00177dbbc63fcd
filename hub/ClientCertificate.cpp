/*
 * Loads the client's TLS key and certificate into an SSL_CTX, or creates them first when no file
 * exists. load_client_cert resolves the path, takes a process-wide mutex, and either loads an
 * existing file through loadInto or generates one through generate_self_signed_cert,
 * writeCertificate and writeFileAtomically, then loads that. While OpenSSL reads the key,
 * ssl_password_callback is installed on the context. It posts a pass-phrase request to the main
 * thread and waits on a shared rendezvous until an answer arrives, the timeout passes or the
 * program exits.
 */
#include "hub/ClientCertificate.h"

#include <sys/stat.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "core/Application.h"
#include "core/Bus.h"
#include "core/CertFiles.h"
#include "core/ConfigKeys.h"
#include "core/FileOwnership.h"
#include "core/HubLineKind.h"
#include "core/Language.h"
#include "core/LogHubLine.h"
#include "core/records/GetPasswordPayload.h"
#include "hub/AtomicFile.h"
#include "hub/OpenSslErrors.h"
#include "hub/SelfSignedCertificate.h"

namespace {

constexpr unsigned CLIENT_KEY_BITS = 4096;
constexpr long CLIENT_CERT_SERIAL = 5;
// 30 June 2002 and 30 June 2032, 12:00 UTC.
constexpr time_t CLIENT_CERT_NOT_BEFORE = 1025438400;
constexpr time_t CLIENT_CERT_NOT_AFTER = 1972209600;
// How often a waiting pass-phrase request looks at the exiting flag.
constexpr int PASSPHRASE_POLL_MS = 200;

// Loading and generating the client certificate is serialised across all
// connections, so a second connection waits while the first asks for the
// pass phrase or generates the key.
std::mutex clientCertMutex;

bool loadInto(SSL_CTX* ctx, const wxString& path, Application* application) {
    const std::string file(path.fn_str());
    // The callback and its Application pointer are installed only for these three calls and are
    // cleared afterwards, so later uses of ctx carry neither.
    SSL_CTX_set_default_passwd_cb(ctx, ssl_password_callback);
    SSL_CTX_set_default_passwd_cb_userdata(ctx, application);
    // The chain and the key are read from the same PEM file. check_private_key makes a key that
    // does not match the certificate fail here, not in the handshake.
    const bool ok = SSL_CTX_use_certificate_chain_file(ctx, file.c_str()) == 1 &&
                    SSL_CTX_use_PrivateKey_file(ctx, file.c_str(), SSL_FILETYPE_PEM) == 1 &&
                    SSL_CTX_check_private_key(ctx) == 1;
    SSL_CTX_set_default_passwd_cb(ctx, nullptr);
    SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
    return ok;
}

bool exists(const wxString& path) {
    struct stat st;
    // lstat counts a symbolic link at the path as existing, even a dangling one, so such a path is
    // reported as unusable rather than replaced by a generated file.
    return lstat(std::string(path.fn_str()).c_str(), &st) == 0;
}

// A new key and its certificate, in one file at `file`.
Status writeCertificate(const wxString& commonName, const std::string& file) {
    // The common name is cut to 46 characters before it is converted to UTF-8.
    Result<std::unique_ptr<SelfSignedCertificate>> made = SelfSignedCertificate::create(
        CLIENT_KEY_BITS, commonName.Left(46).utf8_string(), CLIENT_CERT_NOT_BEFORE,
        CLIENT_CERT_NOT_AFTER, CLIENT_CERT_SERIAL);
    if (!made)
        return Failure(made.error());
    const SelfSignedCertificate& certificate = *made.value();
    // The key comes first, then the certificate, in one text; loadInto reads both from this single
    // file.
    const std::string contents = certificate.keyPem() + certificate.certificatePem();
    if (Status written = writeFileAtomically(file, contents, 0600); !written) {
        return Failure("Unable to create file " + wxString::FromUTF8(file) + ": " +
                       written.error());
    }
    return Status();
}

}  // namespace

const HubLineSource kClientCertificateLines{0, wxString(), "the client certificate"};

namespace {

// Every connection loads the certificate again: the file in use is named
// once, and again when it changes. clientCertMutex held.
void announceInUse(const wxString& path) {
    static wxString announced;
    // The static is shared by every connection and is only touched while clientCertMutex is held.
    if (path == announced)
        return;
    announced = path;
    wxLogMessage("Using client cert %s", path);
}

}  // namespace

Status load_client_cert(SSL_CTX* ctx, Application* application, const wxString& configuredPath) {
    wxString path = configuredPath;
    // With no configured path, the default name is joined to the configuration folder. With no
    // application or an empty folder, path stays empty and the call fails below.
    if (path.empty() && application) {
        const wxString folder = application->getConfigFolder();
        if (!folder.empty())
            path = folder + "/" + kClientCertFileName;
    }
    // The lock covers the existence check, generation and loading, so two connections cannot both
    // generate a file at the same path.
    std::lock_guard<std::mutex> lock(clientCertMutex);
    if (path.empty())
        return Failure("No certificate filename, unable to generate.");

    if (exists(path)) {
        if (loadInto(ctx, path, application)) {
            announceInUse(path);
            return Status();
        }
        // Never replaced: the user's key stays, whatever made it unusable.
        return Failure(wxString::Format("Unable to use client cert %s, %s", path,
                                        takeOpenSslErrors("no detail from OpenSSL")));
    }

    logHubLine(HubLineKind::Connection, kClientCertificateLines, wxLOG_Message,
               "Client certificate not found, generating self-signed cert");
    const bool generated = generate_self_signed_cert("CN", path);
    // This runs before the result is checked, so it is also called after a failed generation.
    chownToInvokingUser(path);
    if (!generated)
        return Failure("Error in certificate generation");
    // A freshly generated file that fails to load only logs a warning; the call still returns
    // success.
    if (loadInto(ctx, path, application)) {
        announceInUse(path);
    } else {
        // The handshake goes on without a client certificate; the hub decides.
        logHubLine(HubLineKind::ConnectionError, kClientCertificateLines, wxLOG_Warning,
                   wxString::Format("The new client cert %s could not be loaded, %s", path,
                                    takeOpenSslErrors("no detail from OpenSSL")));
    }
    return Status();
}

bool generate_self_signed_cert(const wxString& commonName, const wxString& path) {
    const std::string file(path.fn_str());
    std::printf("Creating cert in %s\n", file.c_str());
    const Status written = writeCertificate(commonName, file);
    if (written) {
        std::printf("Certificate %s generation complete.\n", file.c_str());
    } else {
        std::printf("%s\n", written.error().utf8_string().c_str());
        logHubLine(HubLineKind::ConnectionError, kClientCertificateLines, wxLOG_Error,
                   "Client certificate generation failed: " + written.error());
    }
    std::fflush(stdout);
    return written.ok();
}

int ssl_password_callback(char* buffer, int size, int rwflag, void* userData) {
    Application* application = static_cast<Application*>(userData);
    // The wait's length is read from configuration on each pass-phrase request.
    const long timeoutMs = readSetting(application, config::kPassphraseTimeoutMs);
    GetPasswordPayload payload;
    payload.prompt = getLanguageString("GET_SSL_PASSWORD");
    payload.rendezvous = std::make_shared<PasswordRendezvous>();
    // The rendezvous is shared: when this wait gives up, a late answer still
    // lands in storage that exists.
    std::shared_ptr<PasswordRendezvous> rendezvous = payload.rendezvous;
    // The request is posted before the wait begins. An answer given in between only sets done,
    // which the loop checks first.
    postMessage(EVT_GET_PASSWORD, payload);

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    wxString answer;
    bool answered = false;
    {
        wxMutexLocker lock(rendezvous->mutex);
        // Waits in slices of at most PASSPHRASE_POLL_MS so the exit flag is seen within that time.
        // For example, with a 1000 ms timeout and no answer, about five 200 ms waits pass and then
        // left <= 0 ends the loop.
        while (!rendezvous->done) {
            if (application && application->isExiting())
                break;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now())
                    .count();
            if (left <= 0)
                break;
            rendezvous->condition.WaitTimeout(
                static_cast<unsigned long>(std::min<long long>(left, PASSPHRASE_POLL_MS)));
        }
        if (rendezvous->done) {
            answered = true;
            // The answer is copied while the rendezvous mutex is held.
            answer = wxString(rendezvous->result.wc_str());
        }
    }
    if (!answered) {
        wxLogError("No answer to the client certificate pass phrase request");
        return -1;
    }
    // The answer is converted in the C library's current encoding. OpenSSL gets the bytes without
    // a terminator, and the return value is their count.
    const wxCharBuffer bytes = answer.mb_str(wxConvLibc);
    const size_t length = bytes.length();
    // A phrase longer than the buffer is refused, not cut: 1030 bytes for a 1024-byte buffer gives
    // -1. An empty answer copies nothing and returns 0.
    if (size < 0 || length > static_cast<size_t>(size)) {
        wxLogError("The pass phrase does not fit OpenSSL's buffer");
        return -1;
    }
    if (length > 0)
        std::memcpy(buffer, bytes.data(), length);
    return static_cast<int>(length);
}
