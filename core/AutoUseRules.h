#pragma once
// Auto-use: the client takes groups by itself when the settings cover them.
// A group is covered when one of its three keys reads exactly "1":
//   "/AutoConnect/<hub>.<group>"  that group of that hub
//   "/AutoShare/<hub>"            every group of that hub
//   "/AutoShare/All"              every group of every hub
// where <hub> is the qualified hub name made safe with configKeyComponent.
// A hub with an empty qualified name has no keys of its own.
//
// A delayed use is a timer; when it ends, the group is used only if the
// settings still cover it and its hub is still connected.

#include <wx/event.h>

#include <cstdint>

#include "core/ConfigKeys.h"

class Application;
class BusBindings;
class ConfigTransactions;
class ConnectionEvent;
class ConnectionState;
class DelayScheduler;
class GroupEvent;
class HubModel;

// The three auto-use texts of one group (empty when absent).
struct AutoUseCoverage {
    wxString all;
    wxString hub;
    wxString group;
    bool covered() const { return all == "1" || hub == "1" || group == "1"; }
    bool hubOrAll() const { return all == "1" || hub == "1"; }
};

class AutoUseRules {
public:
    // How long a group taken away by another client waits before it is
    // taken back, when no auto-use delay is set.
    static constexpr int kKickedOffDelaySeconds = 3;

    AutoUseRules(Application& app, ConfigTransactions& transactions, HubModel& model,
                 DelayScheduler& delays);

    void bindEvents(BusBindings& bindings);

    static wxString allKey() { return config::kAutoShareAll.key; }
    // Empty when the hub name is empty.
    static wxString hubKey(const wxString& qualifiedHubName);
    static wxString groupKey(const wxString& qualifiedHubName, unsigned group);
    static AutoUseCoverage readCoverage(Application& app, const wxString& qualifiedHubName,
                                        unsigned group);
    // A delay setting: its leading decimal number, 0 without one; a negative
    // number counts as 0.
    static int readDelaySeconds(Application& app, const wxString& key,
                                const wxString& defaultValue);

    // Whether the settings cover the group of a connection in the model now.
    // Takes the model lock.
    bool coversGroup(uint32_t group, uint16_t connectionId);

    // The free-group decision of the model: true when the group is covered
    // (and then used now or later). Called under the model lock.
    bool decideFreeGroup(const GroupEvent& group, const ConnectionEvent& connection);

    // Uses the group at once, or after "/General/AutoUseDelaySec".
    void useGroupNowOrLater(uint32_t group, uint16_t connectionId);
    // Uses the group after that many seconds if auto-use still covers it then.
    void useGroupAfterDelay(uint32_t group, uint16_t connectionId, int seconds);

    // Set a setting to a value in one step (the local control channel asks
    // for "on" or "off", not for a flip, so two quick requests for "on" end
    // on). Switching on takes the free groups the setting now covers, as the
    // toggles do. A hub or group of a connection the model does not hold, or
    // of a hub without a qualified name, changes nothing. Main thread.
    void setAll(bool on);
    void setHub(uint16_t connectionId, bool on);
    void setGroup(uint32_t group, uint16_t connectionId, bool on);

    // Bus handlers.
    void handleToggleAutoUseAll(wxThreadEvent& event);
    void handleToggleAutoUseHub(wxThreadEvent& event);
    void handleToggleAutoUseHubByName(wxThreadEvent& event);
    void handleToggleAutoUseGroup(wxThreadEvent& event);
    void handleToggleAutoUseGroupByAddress(wxThreadEvent& event);
    void handleClearAutoUse(wxThreadEvent& event);

private:
    void useFreeGroups(const ConnectionState& state);

    Application& app_;
    ConfigTransactions& transactions_;
    HubModel& model_;
    DelayScheduler& delays_;
};
