/*
 * Uses the serial or the name, plus "|interface" when asked for and present. The second form only
 * takes the settings from the application and the fields from the connection record.
 */
#include "core/QualifiedHubName.h"

#include "core/Application.h"
#include "core/records/ConnectionEvent.h"

wxString qualifyHubName(bool qualifyByName, bool qualifyByInterface, const wxString& serverName,
                        const wxString& serverSerial, const wxString& interfaceName) {
    wxString name = qualifyByName ? serverName : serverSerial;
    // Example: serial "A1", not by name, by interface with "eth0" gives "A1|eth0". An empty
    // interface name leaves "A1".
    if (qualifyByInterface && !interfaceName.empty())
        name += "|" + interfaceName;
    return name;
}

wxString qualifyHubName(const Application& app, const ConnectionEvent& connection) {
    return qualifyHubName(app.qualifyByName, app.qualifyByInterface, connection.serverName,
                          connection.serverSerial, connection.interfaceName);
}
