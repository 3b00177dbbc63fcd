#pragma once
// The client-state document of "GET FULL STATE": the whole model as XML, one
// "server" element per connection with its "connection", "group" and
// "device" elements, every record with all its fields, and for each group the
// auto-use setting that covers it. A front-end or script mirrors the client
// from it without parsing the listing.
//
// Hub-supplied text has its control characters replaced, so the document is
// well-formed XML whatever a hub sends and no control byte can end a reply of
// the control channel early. The connection time is printed on the clock it
// is stored on (LocalClock), the one "CONNECTED FOR" uses.
//
// Main thread; built and printed under one hold of the model lock.

#include <wx/string.h>

class Application;
class HubModel;

class ClientStateXml {
public:
    ClientStateXml(Application& app, HubModel& model);

    // The printed document. Holds "clear_connections" once after each
    // refresh of the console controller (Application::clearConnections,
    // cleared here).
    wxString getFullStateXml();

private:
    Application& app_;
    HubModel& model_;
};
