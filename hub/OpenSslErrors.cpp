/*
 * Pops each queued OpenSSL error, formats it into a fixed buffer, and joins the texts in the order
 * they were queued.
 */
#include "hub/OpenSslErrors.h"

#include <openssl/err.h>

wxString takeOpenSslErrors(const wxString& fallback) {
    wxString text;
    while (const unsigned long e = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(e, buffer, sizeof buffer);
        if (!text.empty())
            text += "; ";
        text += wxString::FromUTF8(buffer);
    }
    return text.empty() ? fallback : text;
}
