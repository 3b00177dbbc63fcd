#include "core/HubLineSource.h"

#include "core/ControlCharacters.h"
#include "core/TextCut.h"
#include "core/records/ConnectionEvent.h"

namespace {

// The most of a hub's name or host a line names it by, in characters: a
// hub's own text, kept short of the line it ends.
constexpr size_t kNamePartLimit = 128;

wxString printable(const wxString& text) {
    return replaceControlCharacters(cutText(text, kNamePartLimit));
}

}  // namespace

wxString hubLineAddress(const wxString& host, uint32_t port) {
    wxString address = printable(host);
    if (port != 0)
        address += wxString::Format(":%u", unsigned(port));
    return address;
}

wxString hubLineName(const wxString& name, const wxString& host, uint32_t port) {
    const wxString address = hubLineAddress(host, port);
    if (name.empty())
        return address;
    return address.empty() ? printable(name) : printable(name) + " (" + address + ")";
}

HubLineSource hubLineSourceOf(const ConnectionEvent& connection) {
    const uint32_t port = static_cast<uint32_t>(connection.port);
    return HubLineSource{connection.connectionId,
                         hubLineName(connection.serverName, connection.host, port),
                         hubLineAddress(connection.host, port)};
}
