/*
 * Stores the shared controller settings; the default showMessage posts the box to the bus and
 * returns without waiting.
 */
#include "core/Controller.h"

#include "core/Bus.h"

Controller::Controller(const wxString& logTarget, Application* application, bool adminMode)
    : logTarget(logTarget.wc_str()), application(application), adminMode(adminMode) {}

Controller::~Controller() = default;

void Controller::showMessage(const MessageBoxEvent& box) {
    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, box);
}
