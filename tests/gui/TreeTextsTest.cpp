// What the tree shows for each record: device classes and images, labels
// with every kind of use, group texts, hub items by state, the order of hub
// items and the hub count of the status bar. No display needed.

#include <gtest/gtest.h>

#include "core/Language.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "gui/TreeTexts.h"

namespace {

class TreeTexts : public ::testing::Test {
protected:
    // Every expected text below is English, so each test sets the language first.
    void SetUp() override { setLanguage("EN-US"); }
};

// Two connection identities that differ: device() gives each record kMine as its own connection,
// so a holder of kMine reads as this client and a holder of kOther as another one.
const std::array<uint8_t, 16> kMine{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
const std::array<uint8_t, 16> kOther{{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}};

// A free device (state 1) with one configuration and ids 1234:abcd, the ids that reappear in the
// label of a device without a name; interfaceClass and protocol are those of the first interface.
DeviceEvent device(const wxString& product, uint8_t interfaceClass = 0, uint8_t protocol = 0,
                   uint8_t configurations = 1) {
    DeviceEvent d;
    d.product = product;
    d.numConfigurations = configurations;
    d.firstInterfaceClass = interfaceClass;
    d.firstInterfaceProtocol = protocol;
    d.idVendor = 0x1234;
    d.idProduct = 0xabcd;
    d.state = 1;
    d.connectionUUID = kMine;
    return d;
}

TEST_F(TreeTexts, DeviceClassAndImageFollowProductThenIdsThenFirstInterface) {
    struct Case {
        DeviceEvent d;
        const char* classText;
        int image;
    };
    // No product name to go by and interface class 0, yet this pair of ids gives the webcam image
    // while the class text stays Unknown.
    DeviceEvent logitech = device("Cam", 0);
    logitech.idVendor = 0x046D;
    logitech.idProduct = 0x082C;
    // Products naming an iPhone, iPod or iPad in any case win over the interface class ('my ipod
    // touch' with class 8 is not mass storage), and their class text is the product itself, as for
    // the Bluetooth row. The interface class only counts with one configuration, so the Stick rows
    // with 2 and 0 configurations are Unknown. For class 3 the protocol picks mouse (2) or
    // keyboard (1), and 0 is Unknown.
    const Case cases[] = {
        {device("Apple iPhone"), "Apple iPhone", IMAGE_IPHONE},
        {device("my ipod touch", 8), "my ipod touch", IMAGE_IPHONE},
        {device("iPad", 3, 2), "iPad", IMAGE_IPHONE},
        {device("USB Bluetooth dongle", 224), "USB Bluetooth dongle", IMAGE_BLUETOOTH},
        {logitech, "Unknown", IMAGE_WEBCAM},
        {device("Speaker", 1), "Audio", IMAGE_AUDIO},
        {device("Modem", 2), "Communication", IMAGE_CONNECT},
        {device("Mouse", 3, 2), "Mouse", IMAGE_MOUSE},
        {device("Keys", 3, 1), "Keyboard", IMAGE_KEYBOARD},
        {device("Pad", 3, 0), "Unknown", IMAGE_QUESTION},
        {device("Laser", 7), "Printer", IMAGE_PRINTER},
        {device("Stick", 8), "Mass storage", IMAGE_MASS_STORAGE},
        {device("Reader", 11), "Smartcard", IMAGE_SMARTCARD},
        {device("Cam", 14), "Webcam", IMAGE_WEBCAM},
        {device("Hub", 9), "Unknown", IMAGE_QUESTION},
        {device("Stick", 8, 0, 2), "Unknown", IMAGE_QUESTION},
        {device("Stick", 8, 0, 0), "Unknown", IMAGE_QUESTION},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deviceClassText(c.d), c.classText) << c.d.product;
        EXPECT_EQ(deviceImage(c.d), c.image) << c.d.product;
    }
}

TEST_F(TreeTexts, DeviceNameIsLocalNameNicknameOrProductWithoutTrailingSpace) {
    // Trailing blanks, tabs and newlines are trimmed, then one space goes before the use text,
    // which is empty for a free device: 'Product \t\n' gives 'Product '.
    DeviceEvent d = device("Product \t\n");
    EXPECT_EQ(deviceLabel(d), "Product ");
    d.nickname = "Nick  ";
    EXPECT_EQ(deviceLabel(d), "Nick ");
    // A local name wins over the nickname, which wins over the product.
    d.localName = "Local";
    EXPECT_EQ(deviceLabel(d), "Local ");
    // A name of blanks only counts as empty.
    d.localName = "   ";
    EXPECT_EQ(deviceLabel(d), "Nick ");
    // Leading blanks stay.
    d.nickname = "  Lead";
    EXPECT_EQ(deviceLabel(d), "  Lead ");
}

TEST_F(TreeTexts, DeviceWithoutNameShowsClassIdsAndSerial) {
    // With no name the label is the class text, vendor:product as four lowercase hex digits each,
    // then the serial: 0x0a becomes 000a and 0xFFFF becomes ffff.
    DeviceEvent d = device("", 8);
    d.deviceSerial = "S/N9";
    EXPECT_EQ(deviceLabel(d), "Mass storage, 1234:abcd, s/n: S/N9 ");
    d.idVendor = 0x0a;
    d.idProduct = 0xFFFF;
    EXPECT_EQ(deviceLabel(d), "Mass storage, 000a:ffff, s/n: S/N9 ");
}

TEST_F(TreeTexts, InUseTextsByHolder) {
    DeviceEvent d = device("Disk");
    // State 2 is in use; bound to the same identity as the record's own connection, it reads as
    // this client.
    d.state = 2;
    d.boundConnectionUUID = kMine;
    EXPECT_EQ(deviceLabel(d), "Disk (In use by you)");

    d.boundConnectionUUID = kOther;
    // hideClientInfo hides who holds the device, even with a client id present.
    d.hideClientInfo = true;
    d.clientId = "bob";
    EXPECT_EQ(deviceLabel(d), "Disk (In use elsewhere)");

    d.hideClientInfo = false;
    // The client id is shortened in the label, 'bob (laptop at home)' showing as 'bob'; with no
    // hostname the IPv4 address is written dotted.
    d.clientId = "bob (laptop at home)";
    d.boundConnectionIp = {{192, 168, 1, 7}};
    EXPECT_EQ(deviceLabel(d), "Disk (In use by bob at 192.168.1.7)");

    d.boundClientHostname = "bobs-pc";
    EXPECT_EQ(deviceLabel(d), "Disk (In use by bob at bobs-pc)");

    d.boundClientHostname.clear();
    d.boundConnectionIp = {};
    // With neither hostname nor IPv4 address the IPv6 one is used, in compressed form; an empty
    // client id leaves two spaces between 'by' and 'at'.
    d.boundConnectionIp6 = {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
    d.clientId.clear();
    EXPECT_EQ(deviceLabel(d), "Disk (In use by  at fe80::1)");

    // Free and gone devices have no use text, whatever the identities say.
    d.state = 1;
    EXPECT_EQ(deviceLabel(d), "Disk ");
    d.state = 0;
    EXPECT_EQ(deviceLabel(d), "Disk ");
}

TEST_F(TreeTexts, HubTextInLabelsHasItsControlCharactersReplaced) {
    // Each control character in text from the hub becomes a single '?' while the characters around
    // it stay, in device, group and hub labels alike.
    DeviceEvent d = device("Disk\x1b[2J\tX");
    d.state = 2;
    d.boundConnectionUUID = kOther;
    d.clientId = wxString::FromUTF8("ev\x07il (x)");
    d.boundClientHostname = "host\nname";
    const wxString label = deviceLabel(d);
    EXPECT_EQ(label, "Disk?[2J?X (In use by ev?il at host?name)");

    GroupEvent g;
    g.nickname = "Group\r\n1";
    EXPECT_EQ(groupLabel(g), "Group??1 ");

    ConnectionEvent hub;
    hub.serverName = "Hub\x1b]0;x\x07";
    hub.state = 1;
    EXPECT_EQ(hubItemLook(hub).text, "Hub?]0;x?");
    // A right-to-left override would show "evil" as "live".
    hub.serverName = "evil";
    hub.serverName.insert(2, wxUniChar(0x202e));
    EXPECT_EQ(hubItemLook(hub).text, "ev?il");
}

TEST_F(TreeTexts, GroupTextIsLocalNameOrNicknameThenUse) {
    GroupEvent g;
    g.nickname = "Bench";
    g.state = 1;
    // A group not in use has an empty use text, so its label keeps just the trailing space.
    EXPECT_EQ(groupInUseText(g), "");
    EXPECT_EQ(groupLabel(g), "Bench ");
    g.localName = "Desk";
    EXPECT_EQ(groupLabel(g), "Desk ");
    g.state = 2;
    g.connectionUUID = kMine;
    g.boundConnectionUUID = kMine;
    EXPECT_EQ(groupLabel(g), "Desk (In use by you)");
    g.boundConnectionUUID = kOther;
    g.clientId = "ann";
    g.boundConnectionIp = {{10, 0, 0, 2}};
    EXPECT_EQ(groupInUseText(g), "(In use by ann at 10.0.0.2)");
}

TEST_F(TreeTexts, HubItemTextAndImageByState) {
    ConnectionEvent hub;
    hub.serverName = "Hub7";
    struct Case {
        int state;
        bool secure;
        const char* text;
        int image;
        bool drop;
    };
    // State 1 is connected, with the lock colour set by secure; states 2 to 4 read as connecting
    // whatever secure says; every other state tested, negative or out of range included, gets the
    // red cross and drops the hub's children.
    const Case cases[] = {
        {1, true, "Hub7", IMAGE_LOCK_GREEN, false},
        {1, false, "Hub7", IMAGE_LOCK_YELLOW, false},
        {2, true, "Connecting to Hub7...", IMAGE_BULLET_ORANGE, false},
        {3, false, "Connecting to Hub7...", IMAGE_BULLET_ORANGE, false},
        {4, true, "Connecting to Hub7...", IMAGE_BULLET_ORANGE, false},
        {0, true, "Hub7", IMAGE_RED_CROSS, true},
        {5, true, "Hub7", IMAGE_RED_CROSS, true},
        {6, false, "Hub7", IMAGE_RED_CROSS, true},
        {-1, false, "Hub7", IMAGE_RED_CROSS, true},
        {9, false, "Hub7", IMAGE_RED_CROSS, true},
    };
    for (const Case& c : cases) {
        hub.state = c.state;
        hub.secure = c.secure;
        const HubItemLook look = hubItemLook(hub);
        EXPECT_EQ(look.text, c.text) << c.state;
        EXPECT_EQ(look.image, c.image) << c.state;
        EXPECT_EQ(look.dropChildren, c.drop) << c.state;
    }
}

TEST_F(TreeTexts, HubBaseTextIsLocalNameNameSerialOrHostAndPort) {
    ConnectionEvent hub;
    hub.state = 1;
    hub.host = "10.0.0.9";
    hub.port = 18575;
    // With only host and port the text is 'host:port'; each field set afterwards takes over:
    // serial, then server name, then local name.
    EXPECT_EQ(hubItemLook(hub).text, "10.0.0.9:18575");
    hub.serverSerial = "SER7";
    EXPECT_EQ(hubItemLook(hub).text, "SER7");
    hub.serverName = "Hub7";
    EXPECT_EQ(hubItemLook(hub).text, "Hub7");
    hub.localName = "Lab";
    EXPECT_EQ(hubItemLook(hub).text, "Lab");
}

TEST_F(TreeTexts, HubRanksAndCountStatus) {
    // The ranks follow the same state groups as the looks: connected first, connecting second,
    // every other state tested last.
    EXPECT_EQ(hubSortRank(1), 1);
    for (int state : {2, 3, 4})
        EXPECT_EQ(hubSortRank(state), 2) << state;
    for (int state : {0, 5, 6, -3, 7})
        EXPECT_EQ(hubSortRank(state), 3) << state;

    // 'Hub' is singular only for an active count of one; zero and two both take 'Hubs', and the
    // total is shown as given.
    EXPECT_EQ(hubCountStatus(1, 3), "1 Hub active, 3 total");
    EXPECT_EQ(hubCountStatus(0, 0), "0 Hubs active, 0 total");
    EXPECT_EQ(hubCountStatus(2, 2), "2 Hubs active, 2 total");
}

TEST_F(TreeTexts, ImageFilesAreBuiltIn) {
    // Every image file the tree names must resolve to a non-empty built-in resource.
    for (const char* file : TREE_IMAGE_FILES)
        EXPECT_FALSE(getResource(file).empty()) << file;
}

}  // namespace
