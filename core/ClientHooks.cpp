/*
 * Finds and runs the user's bind and unbind hook commands. hookKeys builds the candidate
 * configuration keys, findHook returns the first one that is set together with the device's hub,
 * and executeClientHook passes it to the hook runner. The runner's status callback logs the result
 * as a line of that hub and then continues the caller's work.
 */
#include "core/ClientHooks.h"

#include <wx/log.h>

#include "core/Application.h"
#include "core/ConfigKey.h"
#include "core/ConfigKeys.h"
#include "core/ControlCharacters.h"
#include "core/HookRunner.h"
#include "core/LogHubLine.h"
#include "core/QualifiedHubName.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"

namespace {
const char* familyName(HookFamily family) {
    switch (family) {
        case HookFamily::BeforeBind:
            return "onClientBeforeBind";
        case HookFamily::AfterBind:
            return "onClientAfterBind";
        case HookFamily::BeforeUnbind:
            return "onClientBeforeUnbind";
        case HookFamily::AfterUnbind:
            return "onClientAfterUnbind";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}
}  // namespace

std::vector<wxString> ClientHooks::hookKeys(HookFamily family, const DeviceEvent& device,
                                            const wxString& qualifiedHubName) {
    const wxString prefix = wxString(config::kEventsGroup) + familyName(family) + ".";
    const wxString hub = configKeyComponent(qualifiedHubName);
    // "%04x" zero-pads lowercase hex: vendor 0x46d and product 0xc52b give "046d.c52b", and
    // address 7 then adds ".7." before the hub.
    const wxString kind = wxString::Format("%04x.%04x", device.idVendor, device.idProduct);
    std::vector<wxString> keys;
    // An empty hub component drops the first and third forms, leaving only the kind key.
    if (!hub.empty())
        keys.push_back(prefix + kind + wxString::Format(".%u.", device.address) + hub);
    keys.push_back(prefix + kind);
    if (!hub.empty())
        keys.push_back(prefix + hub);
    return keys;
}

std::optional<HookCommand> ClientHooks::findHook(HookFamily family, const DeviceEvent& device,
                                                 const ConnectionEvent& connection) {
    for (const wxString& key : hookKeys(family, device, qualifyHubName(app_, connection))) {
        wxString command;
        // The first key that reads returns, even with an empty command; the later forms are not
        // read.
        if (app_.configReadString(key, &command))
            return HookCommand{key, command, hubLineSourceOf(connection)};
    }
    return std::nullopt;
}

void ClientHooks::executeClientHook(const HookCommand& hook, std::function<void()> then) {
    runner_.run(hook.key, hook.command,
                [key = hook.key, command = hook.command, from = hook.from,
                 then = std::move(then)](int status) {
                    if (status == HookRunner::kRefused)
                        logHubLine(HubLineKind::Use, from, wxLOG_Warning,
                                   wxString::Format("Hook %s was not run: too many hook "
                                                    "commands were running and waiting",
                                                    replaceControlCharacters(key)));
                    else
                        logHubLine(
                            HubLineKind::Use, from, wxLOG_Message,
                            wxString::Format("Executed %s \"%s\" returned %d",
                                             replaceControlCharacters(key), command, status));
                    // then runs after a refusal and after every status, so the caller's sequence
                    // always goes on.
                    then();
                });
}
