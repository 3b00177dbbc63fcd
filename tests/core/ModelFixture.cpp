/*
 * Implements the shared model-test fixture and the record builders declared in ModelFixture.h.
 * hubRecord, deviceRecord and groupRecord fill records as a hub connection would post them, and
 * setHolder marks a device or group as held by this client or bound to another through its bound
 * connection UUID. ModelTest::SetUp builds a LocalApplication on a config file in the temporary
 * home, gives the model the fake driver and a manual delay clock, binds model events, and then
 * creates the recorder; TearDown undoes these steps in reverse. The config readers parse the file
 * on disk afresh on every call, and uses and performed turn recorded bus messages into short
 * strings.
 */
#include "tests/core/ModelFixture.h"

#include <wx/fileconf.h>
#include <wx/wfstream.h>

#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"

namespace testing_support {

namespace {
// Two fixed connection UUIDs that differ in their first bytes: every record gets ours as
// connectionUUID, and the other marks a binding by a different client.
constexpr std::array<uint8_t, 16> kOurUuid{1, 1, 1, 1};
constexpr std::array<uint8_t, 16> kOtherUuid{9, 9, 9, 9};

// Held by this client: bound to our own connection; in use otherwise: bound
// to another client's.
template <class Record>
void setHolder(Record& record, bool held) {
    record.connectionUUID = kOurUuid;
    // A held record is bound to our UUID. A record that is not held stays unbound unless its state
    // is 2, and only then is it bound to the other UUID.
    if (held)
        record.boundConnectionUUID = kOurUuid;
    else if (record.state == 2)
        record.boundConnectionUUID = kOtherUuid;
}

// Walks the configuration recursively and stores each entry under its full path, such as
// "/General/Language".
void collectEntries(wxFileConfig& config, const wxString& path,
                    std::map<std::string, std::string>* out) {
    // The root is passed as "" and opened as "/", so keys built as path + "/" + name begin with
    // exactly one slash.
    config.SetPath(path.empty() ? "/" : path);
    wxString name;
    long cookie = 0;
    for (bool more = config.GetFirstEntry(name, cookie); more;
         more = config.GetNextEntry(name, cookie)) {
        wxString value;
        config.Read(name, &value);
        (*out)[(path + "/" + name).utf8_string()] = value.utf8_string();
    }
    // Group names are gathered before recursing, because recursion changes the current path and
    // reuses the cookie, which would disturb the group walk in progress.
    std::vector<wxString> groups;
    for (bool more = config.GetFirstGroup(name, cookie); more;
         more = config.GetNextGroup(name, cookie))
        groups.push_back(name);
    for (const wxString& group : groups)
        collectEntries(config, path + "/" + group, out);
    // Leaves the config at this level's path after recursion has moved it.
    config.SetPath(path.empty() ? "/" : path);
}
}  // namespace

ConnectionEvent hubRecord(uint16_t connectionId, const wxString& serial, const wxString& name,
                          int32_t state, const wxString& interfaceName) {
    ConnectionEvent record;
    record.connectionId = connectionId;
    record.serverSerial = serial;
    record.serverName = name;
    record.interfaceName = interfaceName;
    record.host = "10.0.0." + wxString::Format("%u", unsigned(connectionId));
    record.port = 18574;
    record.state = state;
    record.uuid = kOurUuid;
    return record;
}

DeviceEvent deviceRecord(uint16_t connectionId, uint32_t address, uint8_t group, uint8_t state,
                         bool held, uint16_t idVendor, uint16_t idProduct) {
    DeviceEvent record;
    record.connectionId = connectionId;
    record.address = address;
    record.group = group;
    record.state = state;
    record.idVendor = idVendor;
    record.idProduct = idProduct;
    // Every device gets the same product and serial, so listings always have a name to show.
    record.product = "Widget";
    record.deviceSerial = "DS1";
    setHolder(record, held);
    return record;
}

GroupEvent groupRecord(uint16_t connectionId, uint8_t group, uint8_t state, bool held) {
    GroupEvent record;
    record.connectionId = connectionId;
    record.group = group;
    record.state = state;
    setHolder(record, held);
    return record;
}

// The home must exist before the application reads its config file there, and queued messages are
// handled first so they reach neither the model nor the recorder.
void ModelTest::SetUp() {
    TempHomeTest::SetUp();
    pumpPending();
    configPath = home() + "/vnx.ini";
    app = std::make_unique<LocalApplication>(wxTheApp);
    app->configPath = wxString(configPath);
    app->initializeAndLoadConfig();
    // The fake driver and the manual clock are set before events are bound, so delays scheduled
    // afterwards fall due only when advance moves the clock.
    model().seams().driver = &driver;
    model().delays().useManualClock();
    app->bindModelEvents();
    // Created last, so messages from setup are not recorded.
    recorder = std::make_unique<MessageRecorder>();
}

void ModelTest::TearDown() {
    // The recorder goes first so teardown traffic is not recorded; the model is stopped and its
    // pending messages handled while the application still exists.
    recorder.reset();
    app->stopModel();
    pumpPending();
    app.reset();
    TempHomeTest::TearDown();
}

void ModelTest::connectHub(uint16_t connectionId, const wxString& serial, const wxString& name) {
    send(EVT_CONNECTION_CHANGED, hubRecord(connectionId, serial, name));
}

std::map<std::string, std::string> ModelTest::configFile() const {
    std::map<std::string, std::string> out;
    // A missing file gives an empty map rather than an error.
    if (!fileExists(configPath))
        return out;
    wxFileInputStream in(wxString::FromUTF8(configPath));
    wxFileConfig config(in);
    // Expansion is off so values such as "echo $HOME" read back exactly as written.
    config.SetExpandEnvVars(false);
    collectEntries(config, "", &out);
    return out;
}

// Returns an empty string when the key is absent; configHas tells absence apart from an empty
// value.
std::string ModelTest::configValue(const std::string& key) const {
    const auto entries = configFile();
    auto it = entries.find(key);
    return it == entries.end() ? std::string() : it->second;
}

bool ModelTest::configHas(const std::string& key) const {
    return configFile().count(key) != 0;
}

std::vector<std::string> ModelTest::uses() const {
    std::vector<std::string> out;
    // Other messages are skipped and order follows recording, so address 5 on connection 7 gives
    // "device 5@7".
    for (const RecordedMessage& m : recorder->all()) {
        if (m.id == EVT_USE_DEVICE) {
            const auto p = m.payload<QualifiedAddressPayload>();
            out.push_back("device " + std::to_string(p.address) + "@" +
                          std::to_string(p.connectionId));
        } else if (m.id == EVT_USE_GROUP) {
            const auto p = m.payload<QualifiedGroupPayload>();
            out.push_back("group " + std::to_string(p.group) + "@" +
                          std::to_string(p.connectionId));
        }
    }
    return out;
}

std::vector<std::string> ModelTest::performed(int id) const {
    std::vector<std::string> out;
    for (const RecordedMessage& m : recorder->of(id)) {
        // Only the two group ids are read as group payloads; every other id is read as an address
        // payload, so callers must pass an id whose payload is one of these two.
        if (id == EVT_PERFORM_USE_GROUP || id == EVT_PERFORM_STOP_USING_GROUP) {
            const auto p = m.payload<QualifiedGroupPayload>();
            out.push_back(std::to_string(p.group) + "@" + std::to_string(p.connectionId));
        } else {
            const auto p = m.payload<QualifiedAddressPayload>();
            out.push_back(std::to_string(p.address) + "@" + std::to_string(p.connectionId));
        }
    }
    return out;
}

}  // namespace testing_support
