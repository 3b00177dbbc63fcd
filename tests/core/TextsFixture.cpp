/*
 * Builds hub, group and device records and posts them on the bus, pumping after each so the model
 * has handled it before the call returns. SetUp binds the model's handlers and TearDown unbinds
 * them, pumping around both. setUse fills the fields a group and a device share for their use
 * state. addTwoHubs posts the shared scene in the order the model's newest-first listing needs,
 * then sets the connection texts the fake application returns and the auto-use settings.
 */
#include "tests/core/TextsFixture.h"

namespace testing_support {

namespace {
// Two distinct connection UUIDs: kOurs marks this client's connection, kTheirs another client's.
// Only the first four bytes are set; the rest are zero.
constexpr std::array<uint8_t, 16> kOurs{1, 1, 1, 1};
constexpr std::array<uint8_t, 16> kTheirs{9, 9, 9, 9};

template <class Record>
void setUse(Record& record, Use use, const wxString& clientId) {
    record.connectionUUID = kOurs;
    // Free records get state 1, any use gets state 2.
    record.state = use == Use::Free ? 1 : 2;
    record.clientId = clientId;
    // A record in use by this client is bound to its own connection and gets "me" as client id
    // when none is given.
    if (use == Use::Mine) {
        record.boundConnectionUUID = kOurs;
        if (clientId.empty())
            record.clientId = "me";
    } else if (use != Use::Free) {
        record.boundConnectionUUID = kTheirs;
        record.hideClientInfo = use == Use::Hidden;
    }
}
}  // namespace

void TextsTest::SetUp() {
    // Messages still pending are handled before the model binds, so they never reach it.
    pumpPending();
    model.bindEvents(bindings);
}

void TextsTest::TearDown() {
    // Unbinding first lets the final pump drain queued messages without the model.
    bindings.unbindAll();
    pumpPending();
}

void TextsTest::post(const ConnectionEvent& record) {
    postMessage(EVT_CONNECTION_CHANGED, record);
    pumpPending();
}

void TextsTest::post(const GroupEvent& record) {
    postMessage(EVT_GROUP_CHANGED, record);
    pumpPending();
}

void TextsTest::post(const DeviceEvent& record) {
    postMessage(EVT_DEVICE_CHANGED, record);
    pumpPending();
}

ConnectionEvent TextsTest::hub(uint16_t connectionId, const wxString& name,
                               const wxString& serial) {
    ConnectionEvent record;
    record.connectionId = connectionId;
    record.serverName = name;
    record.serverSerial = serial;
    // Hubs start in state 1 on port 18574; the second hub in addTwoHubs overrides the port.
    record.state = 1;
    record.port = 18574;
    return record;
}

GroupEvent TextsTest::group(uint16_t connectionId, uint8_t number, const wxString& nickname,
                            Use use, const wxString& clientId) {
    GroupEvent record;
    record.connectionId = connectionId;
    record.group = number;
    record.nickname = nickname;
    setUse(record, use, clientId);
    return record;
}

DeviceEvent TextsTest::device(uint16_t connectionId, uint32_t address, uint8_t group,
                              const wxString& product, Use use, const wxString& clientId) {
    DeviceEvent record;
    record.connectionId = connectionId;
    record.address = address;
    record.group = group;
    record.product = product;
    setUse(record, use, clientId);
    return record;
}

void TextsTest::addTwoHubs() {
    ConnectionEvent a = hub(1, "VX02-Hub", "SER1");
    a.host = "vx02.local.";
    a.secure = true;
    a.modelName = "VX-02";
    a.serverMajor = 3;
    a.serverMinor = 1;
    a.serverRevision = 20;
    a.interfaceName = "eth0";
    post(a);
    // Set after posting, keyed by connection id, and read back through the PeerTextApplication
    // overrides.
    app.ips[1] = "192.0.2.1";
    app.peers[1] = "CN=VX02";

    // The model lists the newest record first: posted from the last to the first.
    GroupEvent g4 = group(1, 4, "Group 4", Use::Other, "bob");
    g4.portmask = 0x8;
    g4.boundConnectionIp = {192, 168, 1, 7};
    g4.boundClientHostname = "bobs-pc";
    post(g4);
    GroupEvent g3 = group(1, 3, "Group 3", Use::Hidden, "alice");
    g3.portmask = 0x4;
    post(g3);
    GroupEvent g2 = group(1, 2, "Group 2", Use::Free);
    g2.portmask = 0x13;
    g2.localName = "Bench";
    post(g2);
    GroupEvent g1 = group(1, 1, "Group 1", Use::Mine);
    g1.portmask = 0x3;
    post(g1);

    DeviceEvent camera = device(1, 1501, 4, "Camera", Use::Other, "bob");
    camera.vendor = "CamCo";
    camera.idVendor = 0x046d;
    camera.idProduct = 0x0825;
    camera.boundConnectionIp6 = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    post(camera);
    DeviceEvent printer = device(1, 1401, 3, "Printer", Use::Hidden, "alice");
    printer.vendor = "PrintCo";
    printer.idVendor = 0x03f0;
    printer.idProduct = 0x0c17;
    post(printer);
    // A device without a product name, known only by its ids and serial.
    DeviceEvent bare = device(1, 1301, 2, "", Use::Free);
    bare.idVendor = 0x1234;
    bare.idProduct = 0xabcd;
    bare.deviceSerial = "S/N9";
    post(bare);
    // The product "X" is overridden by a nickname and a local name.
    DeviceEvent scanner = device(1, 1202, 1, "X", Use::Mine);
    scanner.nickname = "Scanner";
    scanner.localName = "Desk";
    scanner.vendor = "Scan Co";
    scanner.idVendor = 0x04a9;
    scanner.idProduct = 0x1909;
    scanner.deviceSerial = "SC1";
    post(scanner);
    // The trailing space in the product name is kept as given.
    DeviceEvent disk = device(1, 1201, 1, "USB DISK 3.0 ", Use::Mine);
    disk.vendor = "Acme";
    disk.idVendor = 0x0781;
    disk.idProduct = 0x5583;
    post(disk);

    // A hub with an empty server name, known only by its local name and host.
    ConnectionEvent b = hub(2, "", "SER2");
    b.host = "10.0.0.9";
    b.port = 18575;
    b.localName = "Spare";
    b.modelName = "VX-04";
    b.buildstring = "3.2.1-rc2";
    post(b);
    app.ips[2] = "198.51.100.9";
    GroupEvent spareGroup = group(2, 1, "", Use::Free);
    spareGroup.portmask = 0x1;
    post(spareGroup);
    // Group 9 is never posted for connection 2, so this device has no reported group.
    DeviceEvent ghost = device(2, 8, 9, "Ghost", Use::Free);
    post(ghost);
    DeviceEvent key = device(2, 7, 1, "Key", Use::Free);
    key.vendor = "KeyCo";
    key.idVendor = 0x1050;
    key.idProduct = 0x0407;
    key.deviceSerial = "K7";
    post(key);

    // Settings are keyed by hub serial, with ".1" naming group 1 for auto-connect.
    app.configWriteString("/AutoConnect/SER1.1", "1");
    app.configWriteString("/AutoShare/SER1", "0");
    app.configWriteString("/AutoShare/SER2", "1");
}

}  // namespace testing_support
