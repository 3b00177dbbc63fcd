#pragma once
// The known hubs dialog ("specifyHubsDialog"): the hubs this client connects
// to by address, "/Settings/ManualHubs". Every completed addition posts
// EVT_ADD_KNOWN_HUB, even one already listed (the known-hub finder stores it
// once and connects); a removed row posts EVT_REMOVE_KNOWN_HUB (the finder
// drops it and the connection to it ends), after a Yes when this client uses
// devices of that hub. Each addition, cancelled or not, leaves the add dialog
// empty. See HubListDialogController.
//
// Threads: main thread only.

#include "gui/HubListDialogController.h"

class SpecifyHubsDialogController : public HubListDialogController {
public:
    static const Kind kKind;

    // Runs the dialog modally with `parent` (the main frame); returns when it
    // has ended. `usesItemsOf` tells the hubs whose removal is asked first.
    SpecifyHubsDialogController(wxWindow* parent, Application* application,
                                UsesItemsOf usesItemsOf = {});
};
