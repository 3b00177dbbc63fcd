// The client-state document: byte-exact for one hub with a group and a
// device, the one-shot "clear_connections", the auto-use value of a group,
// and a document that stays well-formed whatever text a hub sends.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdlib>

#include "tests/core/TextsFixture.h"

using namespace testing_support;

namespace {

// Sets the local time zone for the scope and puts the old one back.
class LocalZone {
public:
    // Records whether TZ was set, and its text, before overwriting it, so the destructor can
    // restore the prior environment. tzset makes the C library re-read TZ immediately.
    explicit LocalZone(const char* zone) {
        const char* old = std::getenv("TZ");
        hadZone_ = old != nullptr;
        if (hadZone_)
            oldZone_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // A TZ that was unset before is removed again rather than given some value, so the process
    // returns to its previous zone handling.
    ~LocalZone() {
        if (hadZone_)
            setenv("TZ", oldZone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string oldZone_;
};

// Expected text for DocumentIsExactInUtc. idVendor 0x0781 prints as 1921 and idProduct 0x5583 as
// 21891. "&", "<", ">" and quotes in localName and vendor appear as entities. autoUse="group"
// comes from the AutoConnect key that test writes.
const char* const kState =
    "<state>\n"
    "    <server>\n"
    "        <connection connectionId=\"1\" secure=\"true\" serverMajor=\"3\" serverMinor=\"1\" "
    "serverRevision=\"20\" remoteAdmin=\"false\" serverName=\"VX02-Hub\" interfaceName=\"eth0\" "
    "modelName=\"VX-02\" serverSerial=\"SER1\" state=\"1\" connectedTime=\"2021-03-02T12:34:56\" "
    "host=\"vx02.local.\" port=\"18574\" error=\"false\" uuid=\"AQEBAQAAAAAAAAAAAAAAAA==\" "
    "transportId=\"AAAAAAAAAAAAAAAAAAAAAA==\" wayspotEnabled=\"false\" "
    "wayspotAvailable=\"false\" wayspotId=\"AAAAAAAAAAAAAAAAAAAAAA==\" serverError=\"0\" "
    "clientError=\"0\" buildstring=\"\" peer=\"\" localName=\"Lab &amp; &lt;Co&gt;\" "
    "ip=\"192.0.2.1\"/>\n"
    "        <group connectionId=\"1\" group=\"1\" state=\"2\" portmask=\"3\" "
    "serverSerial=\"SER1\" "
    "serverName=\"VX02-Hub\" serverInterfaceName=\"eth0\" "
    "connectionUUID=\"AQEBAQAAAAAAAAAAAAAAAA==\" boundConnectionUUID=\"CQkJCQAAAAAAAAAAAAAAAA==\" "
    "boundConnectionIp=\"wKgBBw==\" boundConnectionIp6=\"AAAAAAAAAAAAAAAAAAAAAA==\" "
    "boundClientHostname=\"bobs-pc\" nickname=\"Group 1\" localName=\"\" clientId=\"bob\" "
    "hideClientInfo=\"false\" autoUse=\"group\"/>\n"
    "        <device vendor=\"Acme &quot;quoted&quot;\" product=\"USB DISK\" idVendor=\"1921\" "
    "idProduct=\"21891\" address=\"1201\" connectionId=\"1\" group=\"1\" state=\"2\" "
    "serverSerial=\"SER1\" serverName=\"VX02-Hub\" serverInterfaceName=\"eth0\" "
    "deviceSerial=\"D1\" connectionUUID=\"AQEBAQAAAAAAAAAAAAAAAA==\" "
    "boundConnectionUUID=\"AQEBAQAAAAAAAAAAAAAAAA==\" boundConnectionIp=\"AAAAAA==\" "
    "boundConnectionIp6=\"AAAAAAAAAAAAAAAAAAAAAA==\" boundClientHostname=\"\" nickname=\"\" "
    "localName=\"\" clientId=\"me\" numConfigurations=\"1\" "
    "numInterfacesInFirstConfiguration=\"2\" firstInterfaceClass=\"8\" "
    "firstInterfaceSubClass=\"6\" firstInterfaceProtocol=\"80\" hideClientInfo=\"false\"/>\n"
    "    </server>\n"
    "</state>\n";

class ClientStateXmlTest : public TextsTest {
protected:
    // Posts hub 1 with a localName holding "&" and "<", ">" to test escaping. The address is put
    // in app.ips after posting and is read only when the document is built.
    void addHub() {
        ConnectionEvent record = hub(1, "VX02-Hub", "SER1");
        record.secure = true;
        record.serverMajor = 3;
        record.serverMinor = 1;
        record.serverRevision = 20;
        record.interfaceName = "eth0";
        record.modelName = "VX-02";
        record.connectedTime = 1614688496;  // 2021-03-02 12:34:56 on the connection clock
        record.host = "vx02.local.";
        record.uuid = {1, 1, 1, 1};
        record.localName = "Lab & <Co>";
        post(record);
        app.ips[1] = "192.0.2.1";
    }
    template <class Record>
    static void fromHub(Record& record) {
        record.serverSerial = "SER1";
        record.serverName = "VX02-Hub";
        record.serverInterfaceName = "eth0";
    }
};

TEST_F(ClientStateXmlTest, DocumentIsExactInUtc) {
    LocalZone utc("UTC");
    // With nothing posted, the document is only the self-closing root.
    EXPECT_EQ(stateXml.getFullStateXml(), "<state/>\n");

    addHub();
    GroupEvent g = group(1, 1, "Group 1", Use::Other, "bob");
    fromHub(g);
    g.portmask = 3;
    g.boundConnectionIp = {192, 168, 1, 7};
    g.boundClientHostname = "bobs-pc";
    post(g);
    DeviceEvent d = device(1, 1201, 1, "USB DISK", Use::Mine);
    fromHub(d);
    d.vendor = "Acme \"quoted\"";
    d.idVendor = 0x0781;
    d.idProduct = 0x5583;
    d.deviceSerial = "D1";
    d.numConfigurations = 1;
    d.numInterfacesInFirstConfiguration = 2;
    d.firstInterfaceClass = 8;
    d.firstInterfaceSubClass = 6;
    d.firstInterfaceProtocol = 80;
    post(d);
    // The key joins serial SER1 and group 1 with a dot. Setting it to "1" yields autoUse="group"
    // in kState.
    app.configWriteString("/AutoConnect/SER1.1", "1");

    EXPECT_EQ(stateXml.getFullStateXml(), kState);
}

TEST_F(ClientStateXmlTest, ConnectionTimeIsPrintedOnceOnTheConnectionClockInAnyZone) {
    // The stored value already counts local time: another zone must not move it again.
    addHub();
    // The zone changes after posting. The printed time must still read 12:34:56, so the value is
    // not converted by the local zone when the document is built.
    LocalZone tokyo("JST-9");
    const wxString text = stateXml.getFullStateXml();
    EXPECT_NE(text.Find("connectedTime=\"2021-03-02T12:34:56\""), wxNOT_FOUND) << text;
}

TEST_F(ClientStateXmlTest, ClearConnectionsAppearsInOneDocumentAfterARefresh) {
    // The flag is one-shot: building the document clears it, so the second call returns the empty
    // root.
    app.clearConnections = true;
    EXPECT_EQ(stateXml.getFullStateXml(), "<state>\n    <clear_connections/>\n</state>\n");
    EXPECT_FALSE(app.clearConnections);
    EXPECT_EQ(stateXml.getFullStateXml(), "<state/>\n");
}

TEST_F(ClientStateXmlTest, AutoUseOfAGroupNamesTheWidestSettingThatIsExactlyOne) {
    struct Case {
        const char* all;
        const char* hubKey;
        const char* groupKey;
        const char* autoUse;
    };
    // Columns are /AutoShare/All, /AutoShare/SER1 and /AutoConnect/SER1.2. All="1" wins even when
    // the group key is also set, the hub key beats the group key, and only the exact text "1"
    // counts: "true" and "0" both give not-set.
    const Case cases[] = {
        {"1", "", "1", "all"},       {"", "1", "1", "server"},   {"", "", "1", "group"},
        {"", "true", "", "not-set"}, {"0", "0", "0", "not-set"}, {"", "", "", "not-set"},
    };
    addHub();
    // Group 2 matches the ".2" suffix of the AutoConnect key used in the table.
    post(group(1, 2, "", Use::Free));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.all << "/" << c.hubKey << "/" << c.groupKey);
        app.configWriteString("/AutoShare/All", c.all);
        app.configWriteString("/AutoShare/SER1", c.hubKey);
        app.configWriteString("/AutoConnect/SER1.2", c.groupKey);
        EXPECT_NE(stateXml.getFullStateXml().Find(wxString("autoUse=\"") + c.autoUse + "\""),
                  wxNOT_FOUND);
    }
}

// The key is built from the hub name and interface, not the serial. With the default qualify
// settings it does not match (not-set); once both qualify flags are set, the
// "name|interface.group" form matches.
TEST_F(ClientStateXmlTest, AutoUseKeysFollowTheQualifySettings) {
    ConnectionEvent record = hub(1, "VX02-Hub", "SER1");
    record.interfaceName = "eth1";
    post(record);
    post(group(1, 2, "", Use::Free));
    app.configWriteString("/AutoConnect/VX02-Hub|eth1.2", "1");
    EXPECT_NE(stateXml.getFullStateXml().Find("autoUse=\"not-set\""), wxNOT_FOUND);
    app.qualifyByName = true;
    app.qualifyByInterface = true;
    EXPECT_NE(stateXml.getFullStateXml().Find("autoUse=\"group\""), wxNOT_FOUND);
}

TEST_F(ClientStateXmlTest, HubTextNeverBreaksTheDocumentOrTheReply) {
    // The name carries C0 controls, and the serial carries quote, "<", "'", ">" and "&". The
    // serial characters are legal once escaped and must come back exactly.
    ConnectionEvent record = hub(1, "Bad\x01Hub\x0b", "S\"N<'>&");
    record.modelName = wxString::FromUTF8("M\xC2\x85\x1f");
    // A right-to-left override and an isolate would make a name read backwards.
    record.interfaceName = wxString::FromUTF8("li\xE2\x80\xAEve\xE2\x81\xA6");
    post(record);
    DeviceEvent d = device(1, 3, 1, "P\nQ\rR\tS", Use::Free);
    post(d);
    const wxString text = stateXml.getFullStateXml();
    // Every character must be a newline, printable ASCII, or at or above U+00A0. This rules out
    // DEL, C0 and C1 controls, and the two direction marks are checked separately.
    for (wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        EXPECT_TRUE(v == '\n' || (v >= 0x20 && v != 0x7f && (v < 0x80 || v >= 0xa0))) << v;
        EXPECT_TRUE(v != 0x202e && v != 0x2066) << v;
    }
    tinyxml2::XMLDocument parsed;
    const std::string utf8 = text.utf8_string();
    // ASSERT stops the test on a failed parse, before the element lookups below would dereference
    // null.
    ASSERT_EQ(parsed.Parse(utf8.c_str(), utf8.size()), tinyxml2::XML_SUCCESS) << utf8;
    const tinyxml2::XMLElement* connection =
        parsed.RootElement()->FirstChildElement("server")->FirstChildElement("connection");
    // Each removed character becomes exactly one '?', so "Bad\x01Hub\x0b" reads "Bad?Hub?".
    EXPECT_STREQ(connection->Attribute("serverName"), "Bad?Hub?");
    EXPECT_STREQ(connection->Attribute("serverSerial"), "S\"N<'>&");
    EXPECT_STREQ(connection->Attribute("modelName"), "M??");
    EXPECT_STREQ(connection->Attribute("interfaceName"), "li?ve?");
    // Newline, carriage return and tab in a device product also become '?', so a value never spans
    // lines.
    EXPECT_STREQ(
        parsed.RootElement()->FirstChildElement("server")->FirstChildElement("device")->Attribute(
            "product"),
        "P?Q?R?S");
}

}  // namespace
