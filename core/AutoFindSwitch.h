#pragma once
// Auto-find: whether the multicast-DNS finder ("Bonjour SSL") looks for
// hubs. The setting lives in "/General/AutoFind"; every change starts or
// stops that finder with a LookupStateControlEvent. Main thread.

#include <wx/event.h>

class Application;
class BusBindings;

class AutoFindSwitch {
public:
    // The multicast-DNS finder's name: only that finder acts on the requests.
    static const char* const FINDER_NAME;

    explicit AutoFindSwitch(Application& app);

    void bindEvents(BusBindings& bindings);

    // The stored setting; its default is the application's auto-find-at-start flag.
    bool isOn();
    // Stores the setting and starts or stops the finder to match.
    void set(bool on);

    // Bus handlers: a flip, and off.
    void handleToggleAutoFind(wxThreadEvent& event);
    void handleAutoFindOff(wxThreadEvent& event);

private:
    Application& app_;
};
