// The listing and information texts: byte-exact for a scene of two hubs with
// groups and devices in every use state, the edge cases of each block, and
// hub text that tries to forge lines or end a reply.

#include <gtest/gtest.h>

#include "core/LocalClock.h"
#include "tests/core/TextsFixture.h"

using namespace testing_support;

namespace {

// Expected short listing. Each line starts with a one-character autoconnect marker, followed by no
// indent for a hub, three spaces for a group and seven for a device. Each line then gives the
// name, its address in parentheses, and the use state in parentheses, or a trailing space when the
// item is free. A local name is shown in quotes after the name, or alone when the hub has none.
const char* const kList =
    " VX02-Hub (vx02.local.:18574)\n"
    "*   Group 1 (VX02-Hub.1) (In-use by you)\n"
    "+       USB DISK 3.0 (VX02-Hub.1201) (In-use by you)\n"
    "+       Scanner \"Desk\" (VX02-Hub.1202) (In-use by you)\n"
    "    Group 2 \"Bench\" (VX02-Hub.2) \n"
    "        1234:abcd, s/n: S/N9 (VX02-Hub.1301) \n"
    "    Group 3 (VX02-Hub.3) (In-use by someone)\n"
    "        Printer (VX02-Hub.1401) (In-use by someone)\n"
    "    Group 4 (VX02-Hub.4) (In-use by:bob at 192.168.1.7)\n"
    "        Camera (VX02-Hub.1501) (In-use by:bob at fe80::1)\n"
    "* \"Spare\" (10.0.0.9:18575)\n"
    "+    (8589934593) \n"
    "+       Key (8589934599) \n";

// Expected full listing: after each listing line comes an information block of upper-case labels,
// indented two columns for a hub, six for a group and ten for a device, and closed by a blank
// line. Fields without a value still appear with an empty value, as with "CONNECTED FOR: " and
// "SERIAL NUMBER: ".
const char* const kListFull =
    " VX02-Hub (vx02.local.:18574)\n"
    "  NAME: VX02-Hub\n"
    "  MODEL: VX-02\n"
    "  VERSION: 3.1.20\n"
    "  STATE: Active (secure)\n"
    "  ADDRESS: vx02.local. (CN=VX02) (192.0.2.1)\n"
    "  PORT: 18574\n"
    "  CONNECTED FOR: \n"
    "  CONNECTION ID: 1\n"
    "  INTERFACE: eth0\n"
    "  SERIAL NUMBER: \n"
    "  AUTOCONNECT: disabled\n"
    "\n"
    "*   Group 1 (VX02-Hub.1) (In-use by you)\n"
    "      ADDRESS: VX02-Hub.1\n"
    "      GROUP: 1\n"
    "      NAME: Group 1\n"
    "      PORTS: 1 2\n"
    "      AUTOCONNECT: enabled\n"
    "      IN USE BY: YOU\n"
    "\n"
    "+       USB DISK 3.0 (VX02-Hub.1201) (In-use by you)\n"
    "          ADDRESS: VX02-Hub.1201\n"
    "          VENDOR: Acme\n"
    "          VENDOR ID: 0x0781\n"
    "          PRODUCT: USB DISK 3.0 \n"
    "          PRODUCT ID: 0x5583\n"
    "          AUTOCONNECT: inherited\n"
    "          IN USE BY: YOU\n"
    "\n"
    "+       Scanner \"Desk\" (VX02-Hub.1202) (In-use by you)\n"
    "          ADDRESS: VX02-Hub.1202\n"
    "          NAME: Scanner\n"
    "          LOCALNAME: Desk\n"
    "          VENDOR: Scan Co\n"
    "          VENDOR ID: 0x04a9\n"
    "          PRODUCT: X\n"
    "          PRODUCT ID: 0x1909\n"
    "          SERIAL: SC1\n"
    "          AUTOCONNECT: inherited\n"
    "          IN USE BY: YOU\n"
    "\n"
    "    Group 2 \"Bench\" (VX02-Hub.2) \n"
    "      ADDRESS: VX02-Hub.2\n"
    "      GROUP: 2\n"
    "      NAME: Group 2\n"
    "      LOCALNAME: Bench\n"
    "      PORTS: 1 2 5\n"
    "      AUTOCONNECT: disabled\n"
    "      IN USE BY: NO ONE\n"
    "\n"
    "        1234:abcd, s/n: S/N9 (VX02-Hub.1301) \n"
    "          ADDRESS: VX02-Hub.1301\n"
    "          VENDOR: \n"
    "          VENDOR ID: 0x1234\n"
    "          PRODUCT: \n"
    "          PRODUCT ID: 0xabcd\n"
    "          SERIAL: S/N9\n"
    "          AUTOCONNECT: disabled\n"
    "          IN USE BY: NO ONE\n"
    "\n"
    "    Group 3 (VX02-Hub.3) (In-use by someone)\n"
    "      ADDRESS: VX02-Hub.3\n"
    "      GROUP: 3\n"
    "      NAME: Group 3\n"
    "      PORTS: 3\n"
    "      AUTOCONNECT: disabled\n"
    "      IN USE BY: SOMEONE\n"
    "\n"
    "        Printer (VX02-Hub.1401) (In-use by someone)\n"
    "          ADDRESS: VX02-Hub.1401\n"
    "          VENDOR: PrintCo\n"
    "          VENDOR ID: 0x03f0\n"
    "          PRODUCT: Printer\n"
    "          PRODUCT ID: 0x0c17\n"
    "          AUTOCONNECT: disabled\n"
    "          IN USE BY: SOMEONE\n"
    "\n"
    "    Group 4 (VX02-Hub.4) (In-use by:bob at 192.168.1.7)\n"
    "      ADDRESS: VX02-Hub.4\n"
    "      GROUP: 4\n"
    "      NAME: Group 4\n"
    "      PORTS: 4\n"
    "      AUTOCONNECT: disabled\n"
    "      IN USE BY: bob AT 192.168.1.7 (bobs-pc)\n"
    "\n"
    "        Camera (VX02-Hub.1501) (In-use by:bob at fe80::1)\n"
    "          ADDRESS: VX02-Hub.1501\n"
    "          VENDOR: CamCo\n"
    "          VENDOR ID: 0x046d\n"
    "          PRODUCT: Camera\n"
    "          PRODUCT ID: 0x0825\n"
    "          AUTOCONNECT: disabled\n"
    "          IN USE BY: bob AT fe80::1\n"
    "\n"
    "* \"Spare\" (10.0.0.9:18575)\n"
    "  NAME: \n"
    "  LOCALNAME: Spare\n"
    "  MODEL: VX-04\n"
    "  VERSION: 3.2.1-rc2\n"
    "  STATE: Active (unencrypted)\n"
    "  ADDRESS: 10.0.0.9 (198.51.100.9)\n"
    "  PORT: 18575\n"
    "  CONNECTED FOR: \n"
    "  CONNECTION ID: 2\n"
    "  INTERFACE: \n"
    "  SERIAL NUMBER: \n"
    "  AUTOCONNECT: enabled\n"
    "\n"
    "+    (8589934593) \n"
    "      ADDRESS: 8589934593\n"
    "      GROUP: 1\n"
    "      PORTS: 1\n"
    "      AUTOCONNECT: inherited\n"
    "      IN USE BY: NO ONE\n"
    "\n"
    "+       Key (8589934599) \n"
    "          ADDRESS: 8589934599\n"
    "          VENDOR: KeyCo\n"
    "          VENDOR ID: 0x1050\n"
    "          PRODUCT: Key\n"
    "          PRODUCT ID: 0x0407\n"
    "          SERIAL: K7\n"
    "          AUTOCONNECT: inherited\n"
    "          IN USE BY: NO ONE\n"
    "\n";

TEST_F(TextsTest, ListingOfTwoHubsIsExact) {
    // With no hubs the listing is empty, with no header.
    EXPECT_EQ(listing.getDeviceListText(false), "");
    addTwoHubs();
    EXPECT_EQ(listing.getDeviceListText(false), kList);
    EXPECT_EQ(listing.getDeviceListText(true), kListFull);
}

TEST_F(TextsTest, AutoShareAllMarksEveryHubGroupAndDeviceAsInherited) {
    addTwoHubs();
    // With /AutoShare/All set, the hub line and the groups and devices without a setting of their
    // own get "+", while Group 1 keeps "*".
    app.configWriteString("/AutoShare/All", "1");
    const wxString text = listing.getDeviceListText(false);
    EXPECT_TRUE(text.StartsWith("+VX02-Hub (vx02.local.:18574)\n*   Group 1")) << text;
    EXPECT_NE(text.Find("\n+   Group 2 \"Bench\""), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("\n+       Printer"), wxNOT_FOUND) << text;
    EXPECT_TRUE(texts.getHubInfoText(1).EndsWith("AUTOCONNECT: inherited\n"));
    EXPECT_TRUE(texts.getGroupInfoText(1, 1).Contains("AUTOCONNECT: enabled\n"));
    EXPECT_TRUE(texts.getGroupInfoText(2, 1).Contains("AUTOCONNECT: inherited\n"));
    // A device is never "enabled": whatever covers it, it inherits.
    EXPECT_TRUE(texts.getDeviceInfoText(1201, 1).Contains("AUTOCONNECT: inherited\n"));
}

TEST_F(TextsTest, InformationBlocksOfMissingItemsAreEmpty) {
    addTwoHubs();
    // Hub 3 does not exist. Device 1201 exists only on hub 1, so a lookup needs both the right
    // address and the right connection.
    EXPECT_EQ(texts.getHubInfoText(3), "");
    EXPECT_EQ(texts.getDeviceInfoText(1201, 2), "");
    EXPECT_EQ(texts.getDeviceInfoText(9999, 1), "");
    // Hub 1 has no group 5.
    EXPECT_EQ(texts.getGroupInfoText(5, 1), "");
    // Group numbers are 8 bits: 257 is not group 1.
    EXPECT_EQ(texts.getGroupInfoText(257, 1), "");
}

TEST_F(TextsTest, ConnectedHubShowsItsAgeOnTheConnectionClockAndItsSerial) {
    ConnectionEvent record = hub(5, "Aged", "SER5");
    // The connection time is set 100 seconds before now on the local clock, so the block should
    // report about 100 seconds.
    record.connectedTime = localClockNow() - 100;
    post(record);
    const wxString text = texts.getHubInfoText(5);
    EXPECT_NE(text.Find("\nSERIAL NUMBER: SER5\n"), wxNOT_FOUND) << text;
    long seconds = -1;
    ASSERT_TRUE(text.AfterFirst('\n').Contains("CONNECTED FOR: ")) << text;
    // Skips the listing line, then reads the number that follows the 15 characters of "CONNECTED
    // FOR: ", up to the next space.
    text.AfterFirst('\n')
        .Mid(text.AfterFirst('\n').Find("CONNECTED FOR: ") + 15)
        .BeforeFirst(' ')
        .ToLong(&seconds);
    EXPECT_GE(seconds, 100);
    EXPECT_LE(seconds, 105);  // the test may take a few seconds, never minutes
    // The age ends in "sec" and is followed directly by the connection id line.
    EXPECT_NE(text.Find("sec\nCONNECTION ID: 5\n"), wxNOT_FOUND) << text;
}

TEST_F(TextsTest, MarkersWordsAndPortLists) {
    // The marker is "*" whenever the second argument is true, "+" when only the first is true, and
    // a space when neither is.
    EXPECT_EQ(ModelTexts::autoConnectMarker(false, false), " ");
    EXPECT_EQ(ModelTexts::autoConnectMarker(true, false), "+");
    EXPECT_EQ(ModelTexts::autoConnectMarker(true, true), "*");
    EXPECT_EQ(ModelTexts::autoConnectMarker(false, true), "*");
    EXPECT_EQ(ModelTexts::autoConnectWord("*"), "enabled");
    EXPECT_EQ(ModelTexts::autoConnectWord("+"), "inherited");
    EXPECT_EQ(ModelTexts::autoConnectWord(" "), "disabled");

    // Bit n, counted from 0, is port n+1: 0x13 sets bits 0, 1 and 4, which gives "1 2 5"; the top
    // bit is port 32, and an empty mask gives an empty string.
    const std::pair<uint32_t, const char*> masks[] = {
        {0, ""}, {0x13, "1 2 5"}, {0x1, "1"}, {0x80000000u, "32"}};
    for (const auto& [mask, text] : masks) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(ModelTexts::getPortListText(mask), text);
    }
    // With all 32 bits set, the numbers are separated by single spaces and there is no trailing
    // space.
    const wxString all = ModelTexts::getPortListText(0xffffffffu);
    EXPECT_TRUE(all.StartsWith("1 2 3 ") && all.EndsWith(" 31 32")) << all;
}

TEST_F(TextsTest, DeviceWithoutNameOrProductIsListedByIdsEvenWithoutSerial) {
    post(hub(3, "H", "S3"));
    post(group(3, 1, "G", Use::Free));
    // A product of only spaces counts as no name, so the listing falls back to the vendor and
    // product ids as four lowercase hex digits each, then "s/n: " with an empty serial.
    DeviceEvent blank = device(3, 5, 1, "   ", Use::Free);
    blank.idVendor = 0x00ab;
    blank.idProduct = 0x0001;
    post(blank);
    EXPECT_EQ(listing.getDeviceListText(false),
              " H (:18574)\n    G (H.1) \n        00ab:0001, s/n:  (H.5) \n");
}

TEST_F(TextsTest, HubTextCannotForgeLinesOrEndAReply) {
    // The name holds newlines that try to forge a second hub line, and the serial holds a control
    // character.
    ConnectionEvent evil = hub(4, "Evil\n* Fake (x:1)\nHub", "S\x01N");
    // A right-to-left override would show what follows it backwards.
    evil.serverName += wxUniChar(0x202e);
    // A carriage return followed by a terminal escape sequence.
    evil.modelName = "M\r\x1b[2J";
    evil.host = "h\x01";
    post(evil);
    GroupEvent g = group(4, 1, "G\nroup", Use::Other, "c\x01lient");
    g.boundClientHostname = "host\n";
    post(g);
    DeviceEvent d = device(4, 9, 1, "Pro\nduct\x85", Use::Free);
    d.nickname = wxString::FromUTF8("Nick\xC2\x9B");
    d.vendor = "V\x7f";
    post(d);

    const wxString texts4[] = {listing.getDeviceListText(false), listing.getDeviceListText(true),
                               texts.getHubInfoText(4), texts.getGroupInfoText(1, 4),
                               texts.getDeviceInfoText(9, 4)};
    // Every character of every output must be a newline or printable: at least 0x20, not 0x7f, and
    // outside 0x80 to 0x9f; the override is checked on its own.
    for (const wxString& text : texts4) {
        SCOPED_TRACE(text.utf8_string());
        for (wxUniChar c : text) {
            const wxUint32 v = c.GetValue();
            EXPECT_TRUE(v == '\n' || (v >= 0x20 && v != 0x7f && (v < 0x80 || v >= 0xa0)))
                << "control character " << v;
            EXPECT_NE(v, 0x202eu) << "right-to-left override";
        }
    }
    // Each disallowed character becomes one "?" in its place, so the only line breaks are those
    // the listing itself writes.
    EXPECT_EQ(listing.getDeviceListText(false),
              " Evil?* Fake (x:1)?Hub? (h?:18574)\n"
              "    G?roup (Evil?* Fake (x:1)?Hub?.1) (In-use by:c?lient at ::)\n"
              "        Nick? (Evil?* Fake (x:1)?Hub?.9) \n");
    // The trailing newline of the bound client's hostname also becomes "?" in the group's
    // information block.
    EXPECT_NE(texts.getGroupInfoText(1, 4).Find("IN USE BY: c?lient AT :: (host?)\n"), wxNOT_FOUND);
}

}  // namespace
