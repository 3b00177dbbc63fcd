#pragma once
// "EVT,<payload XML>": puts one message with a serialisable payload on the
// bus of the running instance, as the service front-end forwards its window's
// requests. The element's name picks the payload class, its "eventId" the
// message id.
//
// Every receiver reads its payload as the class its message id carries, so
// only the ids that belong to each class are accepted: the ones the
// front-end sends with that class, and the debug-mode switch, which is
// reached only this way. Anything else (another id, a document without an
// element, a payload whose fields do not read) is refused with "ERROR:XML
// load failed" and nothing is posted.

#include <wx/string.h>

class IPCServer;

class EvtCommand {
public:
    static const char* const FAILED_REPLY;

    static void addTo(IPCServer& server);

    // Whether a message id may travel with the payload class of that element name.
    static bool isAccepted(const wxString& elementName, long eventId);

    // Runs the command on the XML text that follows "EVT,".
    static wxString run(const wxString& xml);
};
