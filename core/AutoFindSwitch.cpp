/*
 * Stores the auto-find setting through the Application and posts a start or stop request that
 * names the multicast-DNS finder. Both bus handlers go through set, so the stored value and the
 * finder's state are changed together.
 */
#include "core/AutoFindSwitch.h"

#include "core/Application.h"
#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/records/LookupStateControlEvent.h"

const char* const AutoFindSwitch::FINDER_NAME = "Bonjour SSL";

AutoFindSwitch::AutoFindSwitch(Application& app) : app_(app) {}

void AutoFindSwitch::bindEvents(BusBindings& bindings) {
    bindings.bind(EVT_TOGGLE_AUTO_FIND, &AutoFindSwitch::handleToggleAutoFind, this);
    bindings.bind(EVT_AUTO_FIND_OFF, &AutoFindSwitch::handleAutoFindOff, this);
}

bool AutoFindSwitch::isOn() {
    return app_.configReadBool(config::kAutoFind, app_.autoFindAtStart);
}

void AutoFindSwitch::set(bool on) {
    app_.configWriteBool(config::kAutoFind, on);
    postMessage(EVT_LOOKUP_STATE_CONTROL,
                LookupStateControlEvent(FINDER_NAME, on ? LOOKUP_START : LOOKUP_STOP));
}

// A flip first reads the stored value; when nothing is stored, the application's
// auto-find-at-start flag is the value that gets flipped.
void AutoFindSwitch::handleToggleAutoFind(wxThreadEvent&) {
    set(!isOn());
}

void AutoFindSwitch::handleAutoFindOff(wxThreadEvent&) {
    set(false);
}
