// How log lines name the hub that made them.

#include <gtest/gtest.h>

#include "core/HubLineSource.h"

namespace {

TEST(HubLineSource, AHubIsNamedByItsNameAndAddressMadePrintable) {
    struct Case {
        const char* name;
        const char* host;
        uint32_t port;
        const char* line;
    };
    const Case cases[] = {
        {"VX02-Hub", "10.0.0.5", 18574, "VX02-Hub (10.0.0.5:18574)"},
        {"", "10.0.0.5", 18574, "10.0.0.5:18574"},
        {"VX02-Hub", "10.0.0.5", 0, "VX02-Hub (10.0.0.5)"},
        {"VX02-Hub", "", 0, "VX02-Hub"},
        // A hub names itself: it cannot break the line.
        {"Evil\nHub\x1b[2J", "10.0.0.5", 18574, "Evil?Hub?[2J (10.0.0.5:18574)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hubLineName(c.name, c.host, c.port), c.line);
    // Nor make it long.
    EXPECT_LT(hubLineName(wxString('n', 100000), "10.0.0.5", 18574).length(), 200u);
}

}  // namespace
