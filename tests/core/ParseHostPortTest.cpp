#include <gtest/gtest.h>

#include "core/ParseHostPort.h"

namespace {

const int DEFAULT_PORT = 18574;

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
    const struct {
        const char* text;
        bool ok;
        const char* host;  // checked only when ok
        uint32_t port;
    } cases[] = {
        {"192.168.1.10:18575", true, "192.168.1.10", 18575},
        {"fe80::1:18574", true, "fe80::1", 18574},
        {"[fe80::1]:80", true, "[fe80::1]", 80},
        {"hub:1", true, "hub", 1},
        {"hub:65535", true, "hub", 65535},
        {":18574", true, "", 18574},
        {"hub", false, "", 0},
        {"hub:", false, "", 0},
        {"hub:0", false, "", 0},
        {"hub:70000", false, "", 0},
        {"hub:80x", false, "", 0},
    };
    for (const auto& c : cases) {
        wxString host = "unchanged";
        uint32_t port = 7;
        EXPECT_EQ(splitHostPortEntry(c.text, &host, &port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

}  // namespace
