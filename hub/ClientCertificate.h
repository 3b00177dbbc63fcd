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
// across all connections, the pass-phrase question included. `from` is the
// hub the connection goes to: the line naming the certificate comes with
// every connection, so it is held to a few a period for the hub.
Status load_client_cert(SSL_CTX* ctx, Application* application, const wxString& configuredPath,
                        const HubLineSource& from = HubLineSource{});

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
