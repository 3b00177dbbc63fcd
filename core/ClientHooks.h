#pragma once
// The user's hook commands around device use: before and after bind, before
// and after unbind. Each family has three keys, most specific first:
//   "/Events/<family>.%04x.%04x.%u.%s"  one device (vendor, product, address) on one hub
//   "/Events/<family>.%04x.%04x"        one kind of device on every hub
//   "/Events/<family>.%s"               every device of one hub
// where %s is the qualified hub name made safe with configKeyComponent. The
// first key that exists wins, also when its command is empty.

#include <wx/string.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/HubLineSource.h"

class Application;
class ConnectionEvent;
class DeviceEvent;
class HookRunner;

enum class HookFamily { BeforeBind, AfterBind, BeforeUnbind, AfterUnbind };

struct HookCommand {
    wxString key;
    wxString command;
    // The hub of the device: its answers can run hooks again and again, so
    // the line of each run is one of its lines (core/HubLineLimiter.h).
    HubLineSource from;
};

class ClientHooks {
public:
    ClientHooks(Application& app, HookRunner& runner) : app_(app), runner_(runner) {}

    // The three keys of a family for a device on a hub, in lookup order (a
    // form that needs the hub name is left out when the name is empty).
    static std::vector<wxString> hookKeys(HookFamily family, const DeviceEvent& device,
                                          const wxString& qualifiedHubName);

    // The hook that applies, if any. Called under the model lock; reads only
    // the configuration.
    std::optional<HookCommand> findHook(HookFamily family, const DeviceEvent& device,
                                        const ConnectionEvent& connection);

    // Runs the hook (without the model lock), logs its status, then calls
    // `then` on the main thread, whatever the status.
    void executeClientHook(const HookCommand& hook, std::function<void()> then);

private:
    Application& app_;
    HookRunner& runner_;
};
