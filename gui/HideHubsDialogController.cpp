/*
 * Gives the hidden hubs dialog its kind (layout name, settings key, add-hub entry and the two bus
 * events) and leaves all behaviour to the shared list dialog controller.
 */
#include "gui/HideHubsDialogController.h"

#include "core/Bus.h"
#include "core/ConfigKeys.h"

// The fields are filled in the declared order of HubListDialogController::Kind, so reordering that
// struct silently changes the meaning of these three flags.
const HubListDialogController::Kind HideHubsDialogController::kKind{"hideHubsDialog",
                                                                    config::kHiddenHubs.key,
                                                                    &AddHubDialog::kHiddenHub,
                                                                    EVT_HIDE_HUB,
                                                                    EVT_UNHIDE_HUB,
                                                                    false,
                                                                    false,
                                                                    false};

// The base constructor does all the work with kKind, so this class adds no state of its own.
HideHubsDialogController::HideHubsDialogController(wxWindow* parent, Application* application)
    : HubListDialogController(parent, application, kKind) {}
