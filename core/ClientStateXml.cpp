#include "core/ClientStateXml.h"

#include <tinyxml2.h>
#include <wx/base64.h>

#include <array>
#include <cstdint>
#include <type_traits>

#include "core/Application.h"
#include "core/AutoUseRules.h"
#include "core/ControlCharacters.h"
#include "core/HubModel.h"
#include "core/LocalClock.h"
#include "core/QualifiedHubName.h"

namespace {

using tinyxml2::XMLElement;

// Attributes in the order they are added.
class Attributes {
public:
    explicit Attributes(XMLElement* element) : element_(element) {}

    // Written as they come unless they hold something to replace: a state
    // of thousands of devices holds hundreds of thousands of them.
    void text(const char* name, const wxString& value) {
        if (hasCharactersToReplace(value)) {
            element_->SetAttribute(name, replaceControlCharacters(value).utf8_str().data());
        } else {
            element_->SetAttribute(name, value.utf8_str().data());
        }
    }
    void number(const char* name, unsigned value) { element_->SetAttribute(name, value); }
    void signedNumber(const char* name, int value) { element_->SetAttribute(name, value); }
    void flag(const char* name, bool value) {
        element_->SetAttribute(name, value ? "true" : "false");
    }
    template <size_t N>
    void bytes(const char* name, const std::array<uint8_t, N>& value) {
        std::array<char, 4 * ((N + 2) / 3) + 1> encoded{};
        wxBase64Encode(encoded.data(), encoded.size() - 1, value.data(), N);
        element_->SetAttribute(name, encoded.data());
    }

private:
    XMLElement* element_;
};

void writeConnection(Attributes a, const ConnectionEvent& c, const wxString& ip) {
    a.number("connectionId", c.connectionId);
    a.flag("secure", c.secure);
    a.number("serverMajor", c.serverMajor);
    a.number("serverMinor", c.serverMinor);
    a.number("serverRevision", c.serverRevision);
    a.flag("remoteAdmin", c.remoteAdmin);
    a.text("serverName", c.serverName);
    a.text("interfaceName", c.interfaceName);
    a.text("modelName", c.modelName);
    a.text("serverSerial", c.serverSerial);
    a.signedNumber("state", c.state);
    a.text("connectedTime", formatLocalClockTime(c.connectedTime));
    a.text("host", c.host);
    a.signedNumber("port", c.port);
    a.flag("error", c.error);
    a.bytes("uuid", c.uuid);
    a.bytes("transportId", c.transportId);
    a.flag("wayspotEnabled", c.wayspotEnabled);
    a.flag("wayspotAvailable", c.wayspotAvailable);
    a.bytes("wayspotId", c.wayspotId);
    a.signedNumber("serverError", c.serverError);
    a.signedNumber("clientError", c.clientError);
    a.text("buildstring", c.buildstring);
    a.text("peer", c.peer);
    a.text("localName", c.localName);
    a.text("ip", ip);
}

// The fields that device and group records share, from "serverSerial" to "clientId".
template <class Record>
void writeUseFields(Attributes& a, const Record& r) {
    a.text("serverSerial", r.serverSerial);
    a.text("serverName", r.serverName);
    a.text("serverInterfaceName", r.serverInterfaceName);
    if constexpr (std::is_same_v<Record, DeviceEvent>)
        a.text("deviceSerial", r.deviceSerial);
    a.bytes("connectionUUID", r.connectionUUID);
    a.bytes("boundConnectionUUID", r.boundConnectionUUID);
    a.bytes("boundConnectionIp", r.boundConnectionIp);
    a.bytes("boundConnectionIp6", r.boundConnectionIp6);
    a.text("boundClientHostname", r.boundClientHostname);
    a.text("nickname", r.nickname);
    a.text("localName", r.localName);
    a.text("clientId", r.clientId);
}

// Which setting covers a group: "all", "server", "group" or "not-set".
const char* autoUseOf(Application& app, const ConnectionEvent& hub, unsigned group) {
    const AutoUseCoverage coverage =
        AutoUseRules::readCoverage(app, qualifyHubName(app, hub), group);
    if (coverage.all == "1")
        return "all";
    if (coverage.hub == "1")
        return "server";
    return coverage.group == "1" ? "group" : "not-set";
}

void writeGroup(Attributes a, const GroupEvent& g, const char* autoUse) {
    a.number("connectionId", g.connectionId);
    a.number("group", g.group);
    a.number("state", g.state);
    a.number("portmask", g.portmask);
    writeUseFields(a, g);
    a.flag("hideClientInfo", g.hideClientInfo);
    a.text("autoUse", autoUse);
}

void writeDevice(Attributes a, const DeviceEvent& d) {
    a.text("vendor", d.vendor);
    a.text("product", d.product);
    a.number("idVendor", d.idVendor);
    a.number("idProduct", d.idProduct);
    a.number("address", d.address);
    a.number("connectionId", d.connectionId);
    a.number("group", d.group);
    a.number("state", d.state);
    writeUseFields(a, d);
    a.number("numConfigurations", d.numConfigurations);
    a.number("numInterfacesInFirstConfiguration", d.numInterfacesInFirstConfiguration);
    a.number("firstInterfaceClass", d.firstInterfaceClass);
    a.number("firstInterfaceSubClass", d.firstInterfaceSubClass);
    a.number("firstInterfaceProtocol", d.firstInterfaceProtocol);
    a.flag("hideClientInfo", d.hideClientInfo);
}

}  // namespace

ClientStateXml::ClientStateXml(Application& app, HubModel& model) : app_(app), model_(model) {}

wxString ClientStateXml::getFullStateXml() {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    XMLElement* root = document.NewElement("state");
    document.InsertEndChild(root);

    HubModel::Lock held = model_.lock();
    if (app_.clearConnections) {
        root->InsertEndChild(document.NewElement("clear_connections"));
        app_.clearConnections = false;
    }
    for (const auto& [id, state] : model_.connections()) {
        if (!state->connection)
            continue;
        const ConnectionEvent& hub = *state->connection;
        XMLElement* server = document.NewElement("server");
        root->InsertEndChild(server);

        XMLElement* connection = document.NewElement("connection");
        writeConnection(Attributes(connection), hub, app_.getConnectionIpAsString(id));
        server->InsertEndChild(connection);
        for (const GroupEvent& group : state->groups) {
            XMLElement* element = document.NewElement("group");
            writeGroup(Attributes(element), group, autoUseOf(app_, hub, group.group));
            server->InsertEndChild(element);
        }
        for (const DeviceEvent& device : state->devices) {
            XMLElement* element = document.NewElement("device");
            writeDevice(Attributes(element), device);
            server->InsertEndChild(element);
        }
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return wxString::FromUTF8(printer.CStr());
}
