#pragma once
// The qualified hub name: the hub's part of the auto-use keys, the hook keys
// and the saved device passwords. It is the hub's serial number, or its name
// when hubs are qualified by name, followed by "|" and the hub's interface
// name when hubs are qualified by interface and the hub reports one.
//
// The result is hub-supplied text: a configuration key built from it goes
// through configKeyComponent.

#include <wx/string.h>

class Application;
class ConnectionEvent;

wxString qualifyHubName(bool qualifyByName, bool qualifyByInterface, const wxString& serverName,
                        const wxString& serverSerial, const wxString& interfaceName);

// The same with the process's current qualify settings and a connection record.
wxString qualifyHubName(const Application& app, const ConnectionEvent& connection);
