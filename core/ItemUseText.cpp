/*
 * Formats the client address shown for an item in use, choosing IPv4 unless its four bytes are all
 * zero.
 */
#include "core/ItemUseText.h"

#include <arpa/inet.h>

wxString ItemUseText::useIpText(const std::array<uint8_t, 4>& ip4,
                                const std::array<uint8_t, 16>& ip6) {
    // INET6_ADDRSTRLEN fits either form, and the zero fill leaves the text empty if inet_ntop
    // fails.
    char text[INET6_ADDRSTRLEN] = {};
    const bool hasIp4 = ip4 != std::array<uint8_t, 4>{};
    if (hasIp4) {
        inet_ntop(AF_INET, ip4.data(), text, sizeof text);
    } else {
        inet_ntop(AF_INET6, ip6.data(), text, sizeof text);
    }
    return wxString::FromAscii(text);
}
