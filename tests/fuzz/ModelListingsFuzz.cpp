// The records a hub's messages become, through the model into what the
// control channel shows: "LIST", "LIST FULL", the information blocks of the
// hub, its groups and devices, and "GET FULL STATE". The XML must be well
// formed, and no control character of a hub's text may reach a line.

#include <tinyxml2.h>

#include <cstdlib>
#include <set>

#include "core/Bus.h"
#include "core/ControlCharacters.h"
#include "core/LocalApplication.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "tests/fuzz/FuzzApp.h"
#include "tests/fuzz/HubMessageFeed.h"

namespace {

constexpr uint16_t kConnection = 7;

ConnectionEvent hubRecord(const HubIdentity& identity, int32_t state) {
    ConnectionEvent record;
    record.connectionId = kConnection;
    record.serverName = identity.serverName;
    record.serverSerial = identity.serverSerial;
    record.modelName = identity.modelName;
    record.interfaceName = identity.interfaceName;
    record.buildstring = identity.buildstring;
    record.serverMajor = identity.serverMajor;
    record.serverMinor = identity.serverMinor;
    record.serverRevision = identity.serverRevision;
    record.uuid = identity.uuid;
    record.host = "10.0.0.7";
    record.port = 18574;
    record.state = state;
    return record;
}

void checkLines(const wxString& text) {
    for (const wxString& line : wxSplit(text, '\n', '\0'))
        if (hasControlCharacters(line))
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::startConsoleApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string sandbox, home;
    LocalApplication& app = fuzzing::modelApplication(&sandbox, &home);

    // Which items the hub reported, to ask for their information blocks.
    std::set<uint32_t> devices, groups;
    BusBindings seen;
    seen.bind(EVT_DEVICE_CHANGED, [&](wxThreadEvent& event) {
        event.Skip();
        DeviceEvent record;
        if (readPayload(event, &record))
            devices.insert(record.address);
    });
    seen.bind(EVT_GROUP_CHANGED, [&](wxThreadEvent& event) {
        event.Skip();
        GroupEvent record;
        if (readPayload(event, &record))
            groups.insert(record.group);
    });

    HubIdentity identity;
    identity.serverName = "Hub7";
    identity.serverSerial = "SER7";
    postMessage(EVT_CONNECTION_CHANGED, hubRecord(identity, 1));
    fuzzing::FuzzInput input(data, size);
    fuzzing::FeedContext context(kConnection);
    bool loggedIn = false;
    fuzzing::feedHubMessages(input, context, &app, &identity, &loggedIn);
    if (loggedIn)
        postMessage(EVT_CONNECTION_CHANGED, hubRecord(identity, 1));
    fuzzing::pumpBus();

    checkLines(app.modelAccess()->getDeviceListText(false));
    checkLines(app.modelAccess()->getDeviceListText(true));
    checkLines(app.modelAccess()->getHubInfoText(kConnection));
    for (uint32_t address : devices)
        checkLines(app.modelAccess()->getDeviceInfoText(address, kConnection));
    for (uint32_t group : groups)
        checkLines(app.modelAccess()->getGroupInfoText(group, kConnection));
    const wxString state = app.modelAccess()->getFullStateXml();
    tinyxml2::XMLDocument document;
    if (document.Parse(state.utf8_str()) != tinyxml2::XML_SUCCESS)
        std::abort();

    // The hub leaves: the next input starts from an empty model.
    postMessage(EVT_CONNECTION_CHANGED, hubRecord(identity, 2));
    fuzzing::pumpBus();
    return 0;
}
