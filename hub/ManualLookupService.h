#pragma once
// The known-hub finder ("Manual"): reports every hub listed in
// "/Settings/ManualHubs" about a second after it is made and on every start
// or refresh command, and adds and removes list entries on request
// (EVT_ADD_KNOWN_HUB, EVT_REMOVE_KNOWN_HUB). A hub added is reported at once.
// Everything runs on the main thread.

#include <wx/timer.h>

#include <chrono>

#include "hub/LookupService.h"

class ManualLookupService : public LookupService {
public:
    // startDelay: how long the first report waits (tests shorten it).
    explicit ManualLookupService(Application* app,
                                 std::chrono::milliseconds startDelay = std::chrono::seconds(1));
    ~ManualLookupService() override;

    // Also cancels the first report if it is still to come.
    void unbindEvents() override;
    void start() override;
    void stop() override;
    void refresh() override;

    void removeKnownHub(const wxString& host, long port);

private:
    void bindEvents();
    void onStartTimer(wxTimerEvent& event);
    void onAddKnownHub(wxThreadEvent& event);
    void onStartManualLookup(wxThreadEvent& event);
    void onRemoveKnownHub(wxThreadEvent& event);
    void reportKnownHubs();
    // Names, once at start, the entries of the list that are no hub's
    // "host:port" (only a hand-edited file holds them): every report passes
    // over them.
    void logUnreadEntries();
    void reportKnownHub(const wxString& host, uint32_t port, const wxString& entryText);

    // The first report waits until the connection manager that made this
    // finder has finished its own construction.
    wxTimer startTimer;
    BusBindings bindings;
};
