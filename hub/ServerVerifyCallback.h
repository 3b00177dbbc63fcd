#pragma once
// The acceptance rule for a hub's certificate during the handshake. A hub's
// certificate is self-signed: that alone passes, any other verification
// error refuses it, and so do dates that do not cover now. The hub's
// identity is then settled by its pinned certificate after the login.

#include <openssl/x509.h>

// Installed with SSL_CTX_set_verify; 1 accepts, 0 refuses. The link's app
// data (SSL_get_app_data), when set, is the HubLineSource of its hub, which
// the refusal's line names.
int ssl_server_verify_callback(int preverify, X509_STORE_CTX* store);
