// The fixed help texts and the frame "LIST" puts around the model's listing,
// for a daemon and for a window instance.

#include <gtest/gtest.h>

#include "control/HelpCommands.h"
#include "tests/control/CommandFixture.h"

using namespace control_testing;
using namespace testing_support;

namespace {

// Splits on '\n' and drops the separators. Because the loop stops once start reaches the length, a
// trailing '\n' adds no empty last entry, but an empty line in the middle does: "a\n\nb\n" gives
// start 0 → "a", start 2 → "", start 3 → "b", then start 5 ends the loop, so the result is {"a",
// "", "b"}. Empty text gives no entries.
std::vector<wxString> linesOf(const wxString& text) {
    std::vector<wxString> lines;
    size_t start = 0;
    while (start < text.length()) {
        size_t end = text.find('\n', start);
        // With no '\n' left, the last piece runs to the end of the text.
        if (end == wxString::npos)
            end = text.length();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Column 37 is index 36. From the header on, every line must have a space at index 35 and a
// non-space at index 36. For example, "Command" (7 characters) plus 29 spaces is 36, so
// "Description" starts at index 36.
TEST(HelpCommands, DescriptionsStartInColumn37) {
    const wxString text = HelpCommands::helpText();
    EXPECT_TRUE(text.StartsWith(wxString::FromUTF8(
        "\nVarnexa\xC2\xAE Manager (v3.1.20.1)\nCommands (<> = required, [] = optional):\n\n")))
        << text;
    const std::vector<wxString> lines = linesOf(text);
    // The leading "\n" gives an empty entry 0, then the product line, the commands line and an
    // empty line make 4 entries before the table. The table's 30 lines are the header, its rule
    // and 28 commands.
    ASSERT_EQ(lines.size(), 4u + 30u);
    EXPECT_EQ(lines[4], wxString("Command") + wxString(' ', 29) + "Description");
    EXPECT_EQ(lines[5], wxString("=======") + wxString(' ', 29) + "===========");
    // This is the longest form: "CONNECT DEVICE," (15) + "<address>" (9) + "[,password]" (11) is
    // exactly 35 characters, so a single space separates it from its description.
    EXPECT_EQ(lines[19],
              "CONNECT DEVICE,<address>[,password] Connect to a device (must already be "
              "connected to group)");
    EXPECT_EQ(lines.back(), wxString("HELP EXAMPLES") + wxString(' ', 23) + "Help examples");
    for (size_t i = 4; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].utf8_string());
        // This is an ASSERT, so a short line stops the loop before indices 35 and 36 are read past
        // its end.
        ASSERT_GT(lines[i].length(), 36u);
        EXPECT_EQ(lines[i][35], ' ');
        EXPECT_NE(lines[i][36], ' ');
    }
    EXPECT_TRUE(text.EndsWith("\n"));
}

// Only the start, one middle piece, the end and the line count of the examples text are pinned.
TEST(HelpCommands, ExamplesAreTheFixedSession) {
    const wxString text = HelpCommands::examplesText();
    EXPECT_TRUE(
        text.StartsWith("Examples:\n\n>> To get a list of Hubs:\nvnxmanager LIST\n "
                        "VX02-Hub (VX02-Hub.local.:18574)\n    Group 1  (VX02-Hub.1)\n"))
        << text;
    EXPECT_NE(text.Find("\n*   Group 1  (VX02-Hub.1) (In-use by you)\n+       USB DISK 3.0 "
                        "(VX02-Hub.1201) (In-use by you)\n"),
              wxNOT_FOUND);
    EXPECT_TRUE(
        text.EndsWith("\n>> To disconnect from a device:\nvnxmanager DISCONNECT "
                      "DEVICE,VX02-Hub.1201\nOK\nvnxmanager LIST\n VX02-Hub "
                      "(VX02-Hub.local.:18574)\n    Group 1  (VX02-Hub.1) (In-use by "
                      "you)\n        USB DISK 3.0 (VX02-Hub.1201)\n    Group 2  "
                      "(VX02-Hub.2)\n"));
    EXPECT_EQ(linesOf(text).size(), 35u);  // 31 lines, 4 of them led by an empty one
}

class ListCommandTest : public CommandTest {};

// With a non-daemon instance and no hubs, nothing lies between the header's "\n\n" and the
// legend's leading "\n". The reply has no trailing newline, and the header's first column is a
// space here but "*" in the daemon test below.
TEST_F(ListCommandTest, TheListingIsFramedByHeaderAndLegend) {
    startInstance(false);
    EXPECT_EQ(reply("LIST"),
              " Varnexa Manager, below are the available devices:\n\n"
              "\n* means Autoconnect enabled, + means Autoconnect inherited\n"
              "Autofind: disabled\n"
              "Autoconnect All: disabled\n"
              "Varnexa Manager not running as a service");
    EXPECT_EQ(reply("GET FULL STATE"), "<state/>\n");
    EXPECT_EQ(reply("HELP"), HelpCommands::helpText());
    // The same text comes back over the FIFO, so the transport does not change the reply.
    EXPECT_EQ(reply("HELP EXAMPLES", Transport::Fifo), HelpCommands::examplesText());
}

// The lowercase "list" is accepted, and "list,full" and "LIST FULL" must give the same reply.
TEST_F(ListCommandTest, ADaemonSaysSoAndTheFullFormHoldsTheBlocks) {
    startInstance(true);
    addHubs();
    app->configWriteBool("/General/AutoFind", true);
    app->configWriteBool("/AutoShare/All", true);
    const wxString list = reply("list");
    EXPECT_TRUE(
        list.StartsWith("*Varnexa Manager, below are the available devices:\n\n+VX02-Hub "
                        "(vx02-hub.local.:18574)\n"))
        << list;
    EXPECT_TRUE(
        list.EndsWith("\nAutofind: enabled\nAutoconnect All: enabled\nVarnexa Manager is "
                      "running as a service"))
        << list;
    const wxString full = reply("list,full");
    EXPECT_EQ(reply("LIST FULL"), full);
    EXPECT_NE(full.Find("\n  NAME: VX02-Hub\n"), wxNOT_FOUND) << full;
    // The NAME block appears only in the full form.
    EXPECT_EQ(list.Find("NAME: VX02-Hub"), wxNOT_FOUND);
    // "LIST" with any other argument is the short form.
    EXPECT_EQ(reply("LIST,short"), list);
    // After addHubs the state holds a connection element with id 2.
    EXPECT_NE(reply("GET FULL STATE").Find("<connection connectionId=\"2\""), wxNOT_FOUND);
}

TEST_F(ListCommandTest, LogCommandsReachTheLogTarget) {
    startInstance(true);
    // CLEAR LOG replies at once; waitFor then checks that EVT_CLEAR_LOG was actually posted.
    EXPECT_EQ(reply("CLEAR LOG"), "OK");
    ASSERT_TRUE(recorder->waitFor(EVT_CLEAR_LOG));
    // No log target in this core: the text is empty.
    EXPECT_EQ(reply("SHOW LOG"), "");
}

}  // namespace
