/*
 * Checks two host-and-port splitters against tables of inputs. parseHostPort takes typed text: it
 * trims blanks, removes IPv6 brackets, falls back to a default port and refuses any port outside 1
 * to 65535. splitHostPortEntry takes the client's stored entries and splits them at the last
 * colon.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/ParseHostPort.h"

namespace {

// Differs from the 18575 used in the cases, so a fallback port can be told apart from a parsed
// one.
const int DEFAULT_PORT = 18574;

// An unbracketed address with several colons, such as "2001:db8::1:80", is kept whole with the
// default port, so a trailing number there is never read as a port.
TEST(ParseHostPort, SplitsHostAndPortOrRefuses) {
    const struct {
        const char* text;
        bool ok;
        const char* host;  // checked only when ok
        int port;
    } cases[] = {
        {"  192.168.1.10:18575 \t", true, "192.168.1.10", 18575},
        {"hub.local", true, "hub.local", DEFAULT_PORT},
        {" hub.local ", true, "hub.local", DEFAULT_PORT},
        {"[fe80::1]:18575", true, "fe80::1", 18575},
        {"[fe80::1]", true, "fe80::1", DEFAULT_PORT},
        {" [2001:db8::2] ", true, "2001:db8::2", DEFAULT_PORT},
        {"fe80::1", true, "fe80::1", DEFAULT_PORT},
        {"2001:db8::1:80", true, "2001:db8::1:80", DEFAULT_PORT},
        {"hub:1", true, "hub", 1},
        {"hub:65535", true, "hub", 65535},
        {"hub:080", true, "hub", 80},
        {"hub:0", false, "", 0},
        {"hub:65536", false, "", 0},
        {"hub:70000", false, "", 0},
        {"hub:99999999999999999999", false, "", 0},
        {"hub:-1", false, "", 0},
        {"hub:+80", false, "", 0},
        {"hub:", false, "", 0},
        {"hub:12ab", false, "", 0},
        {"hub: 80", false, "", 0},
        {"[::1]:", false, "", 0},
        {"[::1]:0", false, "", 0},
    };
    // The host and port are seeded with values that no case expects, so a call that returns true
    // without writing them fails. On refusal, only the return value is checked.
    for (const auto& c : cases) {
        wxString host = "unchanged";
        int port = -7;
        EXPECT_EQ(parseHostPort(c.text, host, port, DEFAULT_PORT), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// The client's own entries: split at the last ":", no trimming and no
// brackets removed; the port must be a whole number from 1 to 65535.
TEST(ParseHostPort, AnEntryTheClientWroteSplitsAtItsLastColon) {
    // Entry -> "host|port", or "refused".
    const std::vector<std::pair<const char*, const char*>> entries{
        {"192.168.1.10:18575", "192.168.1.10|18575"},
        {"fe80::1:18574", "fe80::1|18574"},
        {"[fe80::1]:80", "[fe80::1]|80"},
        {"hub:1", "hub|1"},
        {"hub:65535", "hub|65535"},
        {":18574", "|18574"},
        {"hub", "refused"},
        {"hub:", "refused"},
        {"hub:0", "refused"},
        {"hub:70000", "refused"},
        {"hub:80x", "refused"},
    };
    for (const auto& [entry, expected] : entries) {
        wxString host;
        uint32_t port = 0;
        // Joining host and port with "|" lets one comparison cover both, e.g. "fe80::1:18574"
        // gives host "fe80::1" and port 18574, which becomes "fe80::1|18574".
        const wxString split = splitHostPortEntry(entry, &host, &port)
                                   ? host + wxString::Format("|%u", port)
                                   : wxString("refused");
        EXPECT_EQ(split, expected) << entry;
    }
}

}  // namespace
