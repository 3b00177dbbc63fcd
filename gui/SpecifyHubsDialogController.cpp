/*
 * Sets up the known hubs dialog as a HubListDialogController of one fixed kind. The constructor
 * adds nothing of its own: the base class receives kKind and the caller's usesItemsOf, and runs
 * the whole dialog from there.
 */
#include "gui/SpecifyHubsDialogController.h"

#include <utility>

#include "core/Bus.h"
#include "core/ConfigKeys.h"

// The kind gives, in order, the layout name, the configuration key the list is stored under, the
// add dialog's kind, and the events posted for each addition and removal, followed by three
// switches, all set.
const HubListDialogController::Kind SpecifyHubsDialogController::kKind{"specifyHubsDialog",
                                                                       config::kManualHubs.key,
                                                                       &AddHubDialog::kKnownHub,
                                                                       EVT_ADD_KNOWN_HUB,
                                                                       EVT_REMOVE_KNOWN_HUB,
                                                                       true,
                                                                       true,
                                                                       true};

SpecifyHubsDialogController::SpecifyHubsDialogController(wxWindow* parent, Application* application,
                                                         UsesItemsOf usesItemsOf)
    : HubListDialogController(parent, application, kKind, std::move(usesItemsOf)) {}
