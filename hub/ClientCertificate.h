#pragma once
// The client's own certificate: one PEM file holding the RSA key followed by
// the certificate, "/General/SSLClientCert" or "vnx_client_cert.pem" in the
// configuration folder. Made on the first TLS connection that finds none and
// reused by every later one. A file that exists but cannot be loaded (a
// wrong pass phrase, a damaged file) is reported and left as it is.

#include <openssl/ssl.h>
#include <wx/string.h>

#include "core/HubLineSource.h"
#include "core/Result.h"

class Application;

// Loads the client certificate into ctx, generating it first when no file
// exists. path: the configured path (empty: the default file). Serialised
// across all connections, the pass-phrase question included. The file in
// use is named in the log once; the generation's lines come with each
// connection a hub makes while it fails, as lines of the client
// certificate's own (kClientCertificateLines), the first of each written,
// the rest counted (core/HubLineLimiter.h).
Status load_client_cert(SSL_CTX* ctx, Application* application, const wxString& configuredPath);

// The source of the client certificate's lines: no hub, but one as the
// limit on hubs' lines counts them.
extern const HubLineSource kClientCertificateLines;

// Writes a new RSA-4096 key and a self-signed SHA-256 certificate
// (CN = the first 46 characters of commonName) to path, created 0600 without
// following links and renamed into place. Prints its progress on standard
// output.
bool generate_self_signed_cert(const wxString& commonName, const wxString& path);

// OpenSSL's pass-phrase callback for the client key: asks the main thread
// (EVT_GET_PASSWORD) and waits at most "/Transport/PassphraseTimeoutMs".
// userData is the Application (or null). Returns the pass phrase's length,
// or -1 when no answer came or it does not fit.
int ssl_password_callback(char* buffer, int size, int rwflag, void* userData);
