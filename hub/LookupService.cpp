/*
 * The base hub finder: its constructor binds the bus's lookup-state command to
 * handleLookupStateControl, which filters by finder name and calls the subclass's start, stop or
 * refresh, and reportHub posts a found hub together with its transport.
 */
#include "hub/LookupService.h"

#include <utility>

#include "core/records/LookupStateChangePayload.h"
#include "core/records/LookupStateControlEvent.h"
#include "hub/Transport.h"

LookupService::LookupService(Application* app, const wxString& name, const wxString& description)
    : name(name), app(app), description(description) {
    bindings.bind(EVT_LOOKUP_STATE_CONTROL, &LookupService::handleLookupStateControl, this);
}

LookupService::~LookupService() = default;

void LookupService::unbindEvents() {
    bindings.unbindAll();
}

void LookupService::handleLookupStateControl(wxThreadEvent& event) {
    // Every finder and the hidden-hub list see every command.
    event.Skip();
    LookupStateControlEvent command;
    if (!readPayload(event, &command))
        return;
    if (!command.serviceName.empty() && command.serviceName != name)
        return;
    switch (command.command) {
        case LOOKUP_START:
            start();
            break;
        case LOOKUP_STOP:
            stop();
            break;
        case LOOKUP_REFRESH:
            refresh();
            break;
        // Commands other than the three are ignored.
        default:
            break;
    }
}

void LookupService::reportHub(std::unique_ptr<Transport> transport, const wxString& addressText) {
    LookupStateChangePayload report;
    report.transport = HandedOver<Transport>(std::move(transport));
    // The report carries this finder, so the receiver can tell which finder found the hub.
    report.service = this;
    report.name = addressText;
    postMessage(EVT_HUB_FOUND, report);
}
