#include "hub/ServerVerifyCallback.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <wx/log.h>
#include <wx/string.h>

#include "core/HubLineKind.h"
#include "core/LogHubLine.h"

namespace {

// A hub whose certificate is refused makes this line at every connection:
// it is news the first time for the hub named by the link's app data, each
// reason (the caller's place) apart, and a repeat after that.
void logRefusal(X509_STORE_CTX* store, const wxString& text, const char* file = __builtin_FILE(),
                int line = __builtin_LINE(), const char* function = __builtin_FUNCTION()) {
    const auto* link =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto* from = link ? static_cast<const HubLineSource*>(SSL_get_app_data(link)) : nullptr;
    logHubLine(HubLineKind::ConnectionError, from ? *from : HubLineSource{}, wxLOG_Error, text,
               file, line, function);
}

}  // namespace

int ssl_server_verify_callback(int preverify, X509_STORE_CTX* store) {
    const int err = X509_STORE_CTX_get_error(store);
    if (err != X509_V_OK && err != X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT &&
        err != X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN) {
        const char* text = X509_verify_cert_error_string(err);
        logRefusal(store, wxString::Format("SSL Server verification (passed in) error: (%d) %s",
                                           err, text ? text : "unknown error"));
        return 0;
    }
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    if (!certificate)
        return 0;
    bool refuse = false;
    // X509_cmp_time: 1 when the date lies after now, -1 before, 0 when it
    // cannot be compared (which counts as valid).
    if (X509_cmp_time(X509_get0_notBefore(certificate), nullptr) > 0) {
        logRefusal(store, "SSL Server Certificate not yet valid!");
        refuse = true;
    }
    if (X509_cmp_time(X509_get0_notAfter(certificate), nullptr) < 0) {
        logRefusal(store, "SSL Server Certificate has expired!");
        return 0;
    }
    return refuse ? 0 : 1;
}
