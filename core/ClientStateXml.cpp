/*
 * Builds the whole hub model as one XML document: each connection that has a connection record
 * becomes a "server" element holding a "connection" element, then one "group" element per group
 * and one "device" element per device. writeFields walks a record's field table and, at compile
 * time, picks the attribute form from each field's type, while Attributes does the actual writing.
 * The model lock is taken once, before the clear-connections flag is read, and is held until the
 * document is printed. Each group also gets the auto-use setting that AutoUseRules reports for it.
 */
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
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"

namespace {

using tinyxml2::XMLElement;

// Attributes in the order they are added.
class Attributes {
public:
    // The element pointer is not owned, so the element must outlive the wrapper; here both live
    // inside one loop pass.
    explicit Attributes(XMLElement* element) : element_(element) {}

    // Written as they come unless they hold something to replace: a state
    // of thousands of devices holds hundreds of thousands of them.
    void text(const char* name, const wxString& value) {
        // Most values need no replacing, so testing first skips building a replaced copy; both
        // branches write UTF-8.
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
        // Base64 takes four characters per started group of three bytes: N = 16 gives (16 + 2) / 3
        // = 6 groups, so 24 characters and an array of 25; the zeroed last byte, left out of the
        // size passed to the encoder, terminates the text.
        std::array<char, 4 * ((N + 2) / 3) + 1> encoded{};
        wxBase64Encode(encoded.data(), encoded.size() - 1, value.data(), N);
        element_->SetAttribute(name, encoded.data());
    }

private:
    XMLElement* element_;
};

// Every field of the table, each in the form its type has.
template <class Table, class Record>
void writeFields(Attributes& a, const Table& table, const Record& record) {
    // The order of the branches matters. Clock-time fields are tested first so they print as local
    // clock text rather than as their stored type. bool is tested before the unsigned branch
    // because std::is_unsigned_v<bool> is true. Any other type falls to bytes, which only compiles
    // for a std::array of uint8_t.
    forEachField(table, [&a, &record](const auto& field) {
        using Value = std::decay_t<decltype(field.of(record))>;
        if constexpr (isClockTimeField<decltype(field)>) {
            a.text(field.name, formatLocalClockTime(field.of(record)));
        } else if constexpr (std::is_same_v<Value, wxString>) {
            a.text(field.name, field.of(record));
        } else if constexpr (std::is_same_v<Value, bool>) {
            a.flag(field.name, field.of(record));
        } else if constexpr (std::is_unsigned_v<Value>) {
            a.number(field.name, field.of(record));
        } else if constexpr (std::is_signed_v<Value>) {
            a.signedNumber(field.name, field.of(record));
        } else {
            a.bytes(field.name, field.of(record));
        }
    });
}

// Which setting covers a group: "all", "server", "group" or "not-set".
const char* autoUseOf(Application& app, const ConnectionEvent& hub, unsigned group) {
    // Only the exact text "1" counts as set, and the widest setting wins: all "0", hub "1" and
    // group "1" give "server".
    const AutoUseCoverage coverage =
        AutoUseRules::readCoverage(app, qualifyHubName(app, hub), group);
    if (coverage.all == "1")
        return "all";
    if (coverage.hub == "1")
        return "server";
    return coverage.group == "1" ? "group" : "not-set";
}

}  // namespace

// Keeps references only, so the application and the model must outlive this object.
ClientStateXml::ClientStateXml(Application& app, HubModel& model) : app_(app), model_(model) {}

wxString ClientStateXml::getFullStateXml() {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    XMLElement* root = document.NewElement("state");
    document.InsertEndChild(root);

    HubModel::Lock held = model_.lock();
    // The element is written once and the flag reset, so the next document lacks it until the flag
    // is set again.
    if (app_.clearConnections) {
        root->InsertEndChild(document.NewElement("clear_connections"));
        app_.clearConnections = false;
    }
    for (const auto& [id, state] : model_.connections()) {
        // A connection without a connection record is skipped entirely, together with its groups
        // and devices.
        if (!state->connection)
            continue;
        const ConnectionEvent& hub = *state->connection;
        XMLElement* server = document.NewElement("server");
        root->InsertEndChild(server);

        XMLElement* connection = document.NewElement("connection");
        Attributes connectionAttributes(connection);
        writeFields(connectionAttributes, kConnectionFields, hub);
        // The address is not a field of the record; it is looked up by connection id and added
        // after the fields.
        connectionAttributes.text("ip", app_.getConnectionIpAsString(id));
        server->InsertEndChild(connection);
        for (const GroupEvent& group : state->groups) {
            XMLElement* element = document.NewElement("group");
            Attributes attributes(element);
            writeFields(attributes, kGroupFields, group);
            // The group's number and its hub's record decide which coverage keys are read.
            attributes.text("autoUse", autoUseOf(app_, hub, group.group));
            server->InsertEndChild(element);
        }
        for (const DeviceEvent& device : state->devices) {
            XMLElement* element = document.NewElement("device");
            Attributes attributes(element);
            writeFields(attributes, kDeviceFields, device);
            server->InsertEndChild(element);
        }
    }
    // The printer runs while the lock is still held, and its UTF-8 text is turned back into a
    // wxString.
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return wxString::FromUTF8(printer.CStr());
}
