#pragma once
// A hub finder. It obeys the start, stop and refresh commands of the bus
// (EVT_LOOKUP_STATE_CONTROL addressed to its name, or to every finder with an
// empty name) and reports each hub it finds with EVT_HUB_FOUND, handing a
// fresh, unconnected transport to the receiver (the connection manager).
//
// Every operation runs on the main thread. The owner calls unbindEvents and
// stop before it deletes a finder.

#include <wx/event.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <memory>

#include "core/Bus.h"

class Application;
class Transport;

class LookupService : public wxEvtHandler {
public:
    LookupService(Application* app, const wxString& name, const wxString& description);
    ~LookupService() override;

    virtual void unbindEvents();
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void refresh() = 0;

    const wxString& getName() const { return name; }
    const wxString& getDescription() const { return description; }

protected:
    // Queues EVT_HUB_FOUND; the transport goes with the message. Any thread.
    void reportHub(std::unique_ptr<Transport> transport, const wxString& addressText);

    const wxString name;
    Application* const app;
    const wxString description;
    // Guarded by mutex, which serialises start, stop and refresh.
    bool stopped = true;
    wxMutex mutex;

private:
    void handleLookupStateControl(wxThreadEvent& event);

    BusBindings bindings;
};
