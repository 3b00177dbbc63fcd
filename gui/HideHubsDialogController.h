#pragma once
// The hidden hubs dialog ("hideHubsDialog"): the hubs this client never
// connects to, "/Settings/HiddenHubs". An addition not listed yet posts
// EVT_HIDE_HUB (the hub connections store it and close a connection to the
// hub); a removed row posts EVT_UNHIDE_HUB. A cancelled addition leaves what
// was typed for the next one. See HubListDialogController.
//
// Threads: main thread only.

#include "gui/HubListDialogController.h"

class HideHubsDialogController : public HubListDialogController {
public:
    static const Kind kKind;

    // Runs the dialog modally with `parent` (the main frame); returns when it
    // has ended.
    HideHubsDialogController(wxWindow* parent, Application* application);
};
