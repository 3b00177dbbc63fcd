// The info panel's rows for each kind of focused item, with the shifts a
// local name makes, the version and address fallbacks, the state colours and
// the summary of hub states. No display needed.

#include <gtest/gtest.h>

#include "core/Language.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "gui/InfoPanelRows.h"

namespace {

// Sets the language before each test because every expected string below is the English text.
class InfoPanel : public ::testing::Test {
protected:
    void SetUp() override { setLanguage("EN-US"); }
};

// These are two distinct connection ids. A record whose connectionUUID and boundConnectionUUID are
// both kMine reads as used by this client. A record bound to kOther reads as used elsewhere.
const std::array<uint8_t, 16> kMine{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
const std::array<uint8_t, 16> kOther{{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}};

// "label|value" per row, empty rows as "|", trailing empty rows dropped.
std::vector<std::string> rowsOf(const InfoPanelContent& content) {
    std::vector<std::string> out;
    for (const PaneRow& row : content.rows)
        out.push_back((row.label + "|" + row.value).utf8_string());
    // Only trailing "|" rows are trimmed. Blank rows between filled ones stay, such as the root
    // panel's two "|" rows before the summary heading.
    while (!out.empty() && out.back() == "|")
        out.pop_back();
    return out;
}

// A hub's record as the tree keeps it, with the peer address text it shows.
ConnectionEvent withPeer(ConnectionEvent hub, const char* peer) {
    hub.peer = peer;
    return hub;
}

// The hub used by most tests. State 1 plus secure gives "Active (secure)". Only the build string's
// text before its first space, "3.1.20", reaches the Version row.
ConnectionEvent hubRecord() {
    ConnectionEvent hub;
    hub.serverName = "Hub7";
    hub.serverSerial = "SER7";
    hub.modelName = "VX-02";
    hub.host = "hub7.local";
    hub.port = 18574;
    hub.state = 1;
    hub.secure = true;
    hub.buildstring = "3.1.20 build 77";
    return hub;
}

// With nothing focused, only the program-name row is left once trailing blanks are dropped, and
// row 0 gets no colour.
TEST_F(InfoPanel, NothingFocusedShowsTheProgramNameAlone) {
    const InfoPanelContent content = emptyPanel();
    EXPECT_EQ(rowsOf(content), std::vector<std::string>({"Varnexa|"}));
    EXPECT_FALSE(content.colourRow0);
}

// Each summary row is count|state, listed in the map's key order, which for wxString keys is text
// order. Service mode puts its marker in row 0's value and adds a Service version row.
TEST_F(InfoPanel, RootSummarisesHubStatesInTextOrder) {
    const std::map<wxString, int> counts = {{"Active (secure)", 2}, {"Unable to connect", 1}};
    const InfoPanelContent plain = rootPanel(false, "", counts);
    EXPECT_EQ(rowsOf(plain),
              std::vector<std::string>({"Varnexa|", "Manager|Version 3.1.20.1", "|", "|",
                                        "Connection|Summary", "2|Active (secure)",
                                        "1|Unable to connect"}));
    EXPECT_TRUE(plain.colourRow0);
    EXPECT_EQ(plain.row0Colour, PaneColour::Black);
    EXPECT_FALSE(plain.relayout);

    // With an empty counts map, the "Connection|Summary" heading is the last row left.
    const InfoPanelContent service = rootPanel(true, "3.1.19.0", {});
    EXPECT_EQ(rowsOf(service),
              std::vector<std::string>({"Varnexa|SERVICE MODE", "Manager|Version 3.1.20.1",
                                        "Service|Version 3.1.19.0", "|", "Connection|Summary"}));
}

// Twelve states A to L go in. The root panel has five rows before the summary entries, so A is row
// 5 and the tenth state, J, is row 14. K and L are not shown.
TEST_F(InfoPanel, RootShowsTheFirstTenStates) {
    std::map<wxString, int> counts;
    for (char c = 'A'; c <= 'L'; ++c)
        counts[wxString(c)] = 1;
    const std::vector<std::string> rows = rowsOf(rootPanel(false, "", counts));
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[5], "1|A");
    EXPECT_EQ(rows[14], "1|J");
}

// A local name adds a "Local Name:" row right after Name:, moving every later row down by one. The
// address row joins the peer text with the record's port. The named hub's panel also asks for a
// relayout.
TEST_F(InfoPanel, HubRowsWithAndWithoutLocalName) {
    const ConnectionEvent hub = withPeer(hubRecord(), "192.0.2.1");
    EXPECT_EQ(
        rowsOf(hubPanel(hub)),
        std::vector<std::string>({"State:|Active (secure)", "|", "Name:|Hub7", "Model:|VX-02",
                                  "Version:|3.1.20", "Address:|192.0.2.1:18574", "Serial:|SER7"}));
    ConnectionEvent named = hubRecord();
    named.localName = "Lab";
    const InfoPanelContent content = hubPanel(withPeer(named, "192.0.2.1"));
    EXPECT_EQ(rowsOf(content),
              std::vector<std::string>({"State:|Active (secure)", "|", "Name:|Hub7",
                                        "Local Name:|Lab", "Model:|VX-02", "Version:|3.1.20",
                                        "Address:|192.0.2.1:18574", "Serial:|SER7"}));
    EXPECT_EQ(content.row0Colour, PaneColour::DarkGreen);
    EXPECT_TRUE(content.relayout);
}

// The version falls back in a fixed order. First comes the build string up to its first space, or
// all of it if it has no space. Next comes major.minor.revision, then empty text once major is 0.
// With an empty peer, the address is host:port, or serverName:port if host is empty.
TEST_F(InfoPanel, HubVersionAndAddressFallbacks) {
    ConnectionEvent hub = hubRecord();
    hub.buildstring = "nospace";
    EXPECT_EQ(hubVersionText(withPeer(hub, "")), "nospace");
    hub.buildstring.clear();
    hub.serverMajor = 4;
    hub.serverMinor = 2;
    hub.serverRevision = 1;
    EXPECT_EQ(hubVersionText(withPeer(hub, "")), "4.2.1");
    hub.serverMajor = 0;
    EXPECT_EQ(hubVersionText(withPeer(hub, "")), "");

    EXPECT_EQ(hubAddressText(withPeer(hub, "")), "hub7.local:18574");
    hub.host.clear();
    EXPECT_EQ(hubAddressText(withPeer(hub, "")), "Hub7:18574");
    hub.port = -1;  // shown unsigned, as the record's port is
    // -1 read as a 32-bit unsigned value is 2^32 - 1 = 4294967295.
    EXPECT_EQ(hubAddressText(withPeer(hub, "")), "Hub7:4294967295");
}

// State 5 depends on serverError: 1 gives the client-id text and 0 the generic failure. State 2
// with error set shows "(error)". Only state 1 is dark green; states 5 and 0 are red and the rest
// black.
TEST_F(InfoPanel, HubStateTextAndColour) {
    struct Case {
        int state;
        bool error;
        int serverError;
        const char* text;
        PaneColour colour;
    };
    const Case cases[] = {
        {1, false, 0, "Active (secure)", PaneColour::DarkGreen},
        {2, true, 0, "Waiting (error)", PaneColour::Black},
        {3, false, 0, "Attempting to connect", PaneColour::Black},
        {4, false, 0, "Authenticating", PaneColour::Black},
        {5, false, 1, "Unregistered Client Id", PaneColour::Red},
        {5, false, 0, "Unable to connect", PaneColour::Red},
        {0, false, 0, "Closed", PaneColour::Red},
    };
    // Each case starts from hubRecord(), so only state, error and serverError change. The state
    // streamed into each failure names the case that failed.
    for (const Case& c : cases) {
        ConnectionEvent hub = hubRecord();
        hub.state = c.state;
        hub.error = c.error;
        hub.serverError = c.serverError;
        const InfoPanelContent content = hubPanel(withPeer(hub, ""));
        EXPECT_EQ(content.rows[0].value, c.text) << c.state;
        EXPECT_EQ(content.row0Colour, c.colour) << c.state;
    }
}

// Status goes from unused (state 1) to this client's (state 2 with matching ids). With a different
// bound id, hideClientInfo hides who holds the group. Otherwise the status lists the user, host
// and IP lines, each ending in a newline.
TEST_F(InfoPanel, GroupRowsByUse) {
    GroupEvent g;
    g.group = 3;
    g.nickname = "Bench";
    g.state = 1;
    EXPECT_EQ(rowsOf(groupPanel(g)),
              std::vector<std::string>(
                  {"Group No:|3", "Group Name:|Bench", "Status:|No one is using this group"}));
    g.localName = "Desk";
    g.state = 2;
    g.connectionUUID = kMine;
    g.boundConnectionUUID = kMine;
    EXPECT_EQ(rowsOf(groupPanel(g)),
              std::vector<std::string>({"Group No:|3", "Group Name:|Bench", "Local Name:|Desk",
                                        "Status:|You are using this group"}));
    g.localName.clear();
    g.boundConnectionUUID = kOther;
    g.hideClientInfo = true;
    EXPECT_EQ(groupPanel(g).rows[2].value, "This group is in use elsewhere");
    g.hideClientInfo = false;
    g.clientId = "bob (laptop)";
    g.boundClientHostname = "bobs-pc";
    g.boundConnectionIp = {{192, 168, 1, 7}};
    EXPECT_EQ(groupPanel(g).rows[2].value,
              "being used by:\nuser: bob (laptop)\nhost: bobs-pc\nIP: 192.168.1.7\n");
    g.clientId.clear();
    g.boundClientHostname.clear();
    g.boundConnectionIp = {};
    // With the client id and hostname cleared, their lines are dropped, but the IP line stays and
    // shows the cleared address as "::".
    EXPECT_EQ(groupPanel(g).rows[2].value, "being used by:\nIP: ::\n");
}

// Vendor and product ids are shown as 0x plus four uppercase hex digits, so 0xab becomes 0x00AB.
// The device's user line is spelled "User:", unlike the group's "user:".
TEST_F(InfoPanel, DeviceRowsWithAndWithoutLocalName) {
    DeviceEvent d;
    d.vendor = "Acme";
    d.product = "Disk";
    d.idVendor = 0x0781;
    d.idProduct = 0xab;
    d.address = 1201;
    d.deviceSerial = "S/N9";
    d.state = 2;
    d.connectionUUID = kMine;
    d.boundConnectionUUID = kOther;
    d.clientId = "bob";
    d.boundConnectionIp = {{10, 0, 0, 2}};
    EXPECT_EQ(rowsOf(devicePanel(d)),
              std::vector<std::string>({"Vendor:|Acme", "Product:|Disk", "Vendor ID:|0x0781",
                                        "Product ID:|0x00AB", "Address:|1201", "Serial:|S/N9",
                                        "Status:|being used by:\nUser: bob\nIP: 10.0.0.2\n"}));
    // The local name is inserted as the third row, which moves Status: to index 7, the row checked
    // after the state changes to 1.
    d.localName = "Backup";
    d.boundConnectionUUID = kMine;
    EXPECT_EQ(rowsOf(devicePanel(d)),
              std::vector<std::string>({"Vendor:|Acme", "Product:|Disk", "Local Name:|Backup",
                                        "Vendor ID:|0x0781", "Product ID:|0x00AB", "Address:|1201",
                                        "Serial:|S/N9", "Status:|You are using this device"}));
    d.state = 1;
    EXPECT_EQ(devicePanel(d).rows[7].value, "No one is using this device");
}

// Control characters in the record's text become '?', such as the escape byte in the product and
// the newline in the client id. The status value's own "\n" separators are kept.
TEST_F(InfoPanel, HubTextIsMadePrintableButThePanelKeepsItsOwnLineBreaks) {
    DeviceEvent d;
    d.product = "Disk\x1b[31m";
    d.state = 2;
    d.boundConnectionUUID = kOther;
    d.clientId = "bob\nroot";
    const InfoPanelContent content = devicePanel(d);
    EXPECT_EQ(content.rows[1].value, "Disk?[31m");
    EXPECT_EQ(content.rows[6].value, "being used by:\nUser: bob?root\nIP: ::\n");
}

}  // namespace
