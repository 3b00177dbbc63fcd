/*
 * Builds the world the command tests run in: a LocalApplication with its config in the test home,
 * a PosixIPCServer on IPC paths inside the test's ipcDir, a MessageRecorder, and a HubSide that
 * plays the hubs. HubSide answers the model's use and stop-using requests by posting the stored
 * device or group record with a new state. CommandTest::SetUp must run before startInstance, since
 * the server starts on the paths SetUp sets, and addHubs needs the hub and recorder that
 * startInstance makes. Requests go through the real client on a worker while the main thread pumps
 * the server.
 */
#include "tests/control/CommandFixture.h"

#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"

using namespace testing_support;

namespace control_testing {

namespace {
// Sixteen-byte connection ids with the first four bytes set: every record gets kOurs as its own
// connection, and the ours case binds it to kOurs as well, the other case to kTheirs.
constexpr std::array<uint8_t, 16> kOurs{1, 1, 1, 1};
constexpr std::array<uint8_t, 16> kTheirs{9, 9, 9, 9};

ClientResult send(Transport transport, const wxString& request) {
    return ClientResult(transport == Transport::Fifo ? sendFifoRequest(request)
                                                     : sendSocketRequest(request));
}

// Only state 2 gets a binding; any other state clears the bound id and the client id, so a record
// posted back at 1 names no holder.
template <class Record>
void setUse(Record& record, int state, bool ours) {
    record.state = static_cast<uint8_t>(state);
    record.connectionUUID = kOurs;
    if (state != 2) {
        record.boundConnectionUUID = {};
        record.clientId.clear();
        return;
    }
    record.boundConnectionUUID = ours ? kOurs : kTheirs;
    record.clientId = ours ? "me" : "other";
}
}  // namespace

HubSide::HubSide() {
    bindings_.bind(EVT_PERFORM_USE_DEVICE, [this](wxThreadEvent& e) { onDevice(e, true); });
    bindings_.bind(EVT_PERFORM_STOP_USING_DEVICE, [this](wxThreadEvent& e) { onDevice(e, false); });
    bindings_.bind(EVT_PERFORM_USE_GROUP, [this](wxThreadEvent& e) { onGroup(e, true); });
    bindings_.bind(EVT_PERFORM_STOP_USING_GROUP, [this](wxThreadEvent& e) { onGroup(e, false); });
}

// Returns a copy, so the stored record keeps its fields; at() throws std::out_of_range for a
// device never added.
DeviceEvent HubSide::deviceIn(uint32_t address, uint16_t connectionId, int state, bool ours) const {
    DeviceEvent record = devices_.at({address, connectionId});
    setUse(record, state, ours);
    return record;
}

GroupEvent HubSide::groupIn(uint32_t group, uint16_t connectionId, int state, bool ours) const {
    GroupEvent record = groups_.at({group, connectionId});
    setUse(record, state, ours);
    return record;
}

void HubSide::onDevice(wxThreadEvent& event, bool use) {
    event.Skip();
    QualifiedAddressPayload request;
    if (!readPayload(event, &request))
        return;
    const Key key{request.address, request.connectionId};
    const auto answer = deviceAnswers_.count(key) ? deviceAnswers_[key] : Answer::Grant;
    // Silent, or a device never added, leaves the request unanswered, with nothing posted.
    // Example: a stop request answered OtherClient gives use || other true, so state 2 bound to
    // kTheirs; answered Grant, it gives state 1 and no holder.
    if (answer == Answer::Silent || !devices_.count(key))
        return;
    const bool other = answer == Answer::OtherClient;
    postMessage(EVT_DEVICE_CHANGED,
                deviceIn(request.address, request.connectionId, use || other ? 2 : 1, !other));
}

void HubSide::onGroup(wxThreadEvent& event, bool use) {
    event.Skip();
    QualifiedGroupPayload request;
    if (!readPayload(event, &request))
        return;
    const Key key{request.group, request.connectionId};
    // Same answers as for devices, keyed by group number and connection id; a group with no answer
    // set is granted.
    const auto answer = groupAnswers_.count(key) ? groupAnswers_[key] : Answer::Grant;
    if (answer == Answer::Silent || !groups_.count(key))
        return;
    const bool other = answer == Answer::OtherClient;
    postMessage(EVT_GROUP_CHANGED,
                groupIn(request.group, request.connectionId, use || other ? 2 : 1, !other));
}

void CommandTest::SetUp() {
    TempHomeTest::SetUp();
    // Handles what is still on the bus, then saves the platform paths so TearDown can put them
    // back.
    pumpPending();
    saved_ = platformInfo();
    setIpcPaths(ipcDir.file("vnx"), ipcDir.file("vnx_response"), ipcDir.file("vnx_ipc"));
}

void CommandTest::startInstance(bool daemon) {
    // Order matters: the config path is set before loading, the driver seam before the model's
    // events are bound, and the recorder is made last; if start fails, the ASSERT returns early
    // and no recorder is made.
    app = std::make_unique<LocalApplication>(wxTheApp);
    app->configPath = wxString(home() + "/vnx.ini");
    app->initializeAndLoadConfig();
    app->clientModel().seams().driver = &driver;
    app->bindModelEvents();
    app->autoFind().bindEvents(switches);
    app->debugSwitch().bindEvents(switches);
    hub = std::make_unique<HubSide>();
    server = std::make_unique<PosixIPCServer>(app.get(), daemon);
    ASSERT_TRUE(server->start());
    recorder = std::make_unique<MessageRecorder>();
}

void CommandTest::TearDown() {
    // Torn down in reverse: the server first, then recorder and HubSide, then the model;
    // pumpPending runs before the application is freed, while its handlers still exist.
    if (server)
        server->stop();
    server.reset();
    recorder.reset();
    hub.reset();
    switches.unbindAll();
    if (app)
        app->stopModel();
    pumpPending();
    app.reset();
    setIpcPaths(saved_.ipcRequestPath, saved_.ipcResponsePath, saved_.ipcSocketDir);
    TempHomeTest::TearDown();
}

ClientResult CommandTest::ask(const wxString& request, Transport transport) {
    return whilePumping<ClientResult>([transport, request] { return send(transport, request); },
                                      server.get());
}

wxString CommandTest::reply(const wxString& request, Transport transport) {
    const ClientResult r = ask(request, transport);
    // A failed call adds a test failure yet still returns, with an empty reply.
    EXPECT_TRUE(r.ok) << request << ": " << r.error;
    return r.reply;
}

wxString CommandTest::replyAt(const wxString& request, int access) {
    // Calls processRequest directly at the given access level, with no FIFO or socket, while the
    // main thread pumps.
    return whilePumping<wxString>([&] { return server->processRequest(request, access); },
                                  server.get());
}

void CommandTest::post(const ConnectionEvent& record) {
    postMessage(EVT_CONNECTION_CHANGED, record);
    pumpPending();
}

void CommandTest::post(const GroupEvent& record) {
    postMessage(EVT_GROUP_CHANGED, record);
    pumpPending();
}

void CommandTest::post(const DeviceEvent& record) {
    postMessage(EVT_DEVICE_CHANGED, record);
    pumpPending();
}

void CommandTest::addHubs() {
    // The host is the lower-cased name plus ".local.": "VX02-Hub" gives "vx02-hub.local.", which
    // LIST shows with port 18574.
    const auto connection = [](uint16_t id, const wxString& name, const wxString& serial) {
        ConnectionEvent record;
        record.connectionId = id;
        record.serverName = name;
        record.serverSerial = serial;
        record.host = name.Lower() + ".local.";
        record.port = 18574;
        record.state = 1;
        return record;
    };
    const auto group = [](uint16_t id, uint8_t number, const wxString& serial) {
        GroupEvent record;
        record.connectionId = id;
        record.group = number;
        record.serverSerial = serial;
        record.nickname = wxString::Format("Group %d", int(number));
        return record;
    };
    const auto device = [](uint16_t id, uint32_t address, uint8_t group) {
        DeviceEvent record;
        record.connectionId = id;
        record.address = address;
        record.group = group;
        record.product = wxString::Format("Device %u", address);
        return record;
    };
    // The second hub is named like the first one's host; group 1 and device 1201 exist on both,
    // told apart by connection id. Of the records posted, only group 1 and device 1201 on hub 1
    // are state 2 bound to us; the rest are free.
    post(connection(1, "VX02-Hub", "SER1"));
    post(connection(2, "VX02-Hub.local", "SER2"));
    for (uint8_t g : {3, 2, 1})
        hub->addGroup(group(1, g, "SER1"));
    hub->addGroup(group(2, 1, "SER2"));
    hub->addDevice(device(1, 1299, 2));
    hub->addDevice(device(1, 1202, 2));
    hub->addDevice(device(1, 1201, 1));
    hub->addDevice(device(2, 1201, 1));
    for (uint8_t g : {3, 2})
        post(hub->groupIn(g, 1, 1, false));
    post(hub->groupIn(1, 1, 2, true));
    post(hub->groupIn(1, 2, 1, false));
    post(hub->deviceIn(1299, 1, 1, false));
    post(hub->deviceIn(1202, 1, 1, false));
    post(hub->deviceIn(1201, 1, 2, true));
    post(hub->deviceIn(1201, 2, 1, false));
    // Cleared so each test records only what its own requests cause.
    recorder->clear();
}

std::string CommandTest::configValue(const std::string& key) {
    return app->configReadString(wxString::FromUTF8(key), "").utf8_string();
}

}  // namespace control_testing
