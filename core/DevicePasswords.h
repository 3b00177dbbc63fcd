#pragma once
// Passwords: the pass phrase a worker thread asks for (EVT_GET_PASSWORD) and
// the passwords that protect hub devices. A device password the user asked
// to save waits in a pending list until a bind with it succeeds, and is then
// saved under "/General/PresavedPasswords" (see PresavedPasswordList), one
// entry per device. A saved password the hub refuses is forgotten, and the
// user is asked instead of sending it again and again.
//
// Passwords appear in the configuration file only, never in a log line.

#include <wx/event.h>

#include <cstdint>
#include <list>
#include <set>
#include <utility>

class Application;
class BusBindings;
class HubModel;
struct ModelSeams;

class DevicePasswords {
public:
    DevicePasswords(Application& app, HubModel& model, ModelSeams& seams);

    void bindEvents(BusBindings& bindings);

    // The saved password of a device on that connection's hub; empty when
    // there is none (or the hub is not in the model).
    wxString getPresavedPassword(uint32_t address, uint16_t connectionId);

    // A saved password that has not been sent since the device's last
    // successful bind; empty otherwise.
    wxString getUnsentPresavedPassword(uint32_t address, uint16_t connectionId);
    // The saved password was sent to the hub for this device.
    void noteSavedPasswordSent(uint32_t address, uint16_t connectionId);
    // The hub asked again after the saved password was sent: forgets the
    // saved entry. True when there was a refused saved password.
    bool forgetRefusedPassword(uint32_t address, uint16_t connectionId);

    void addPendingPresavedPassword(uint32_t address, uint16_t connectionId,
                                    const wxString& password);
    void forgetPresavedPassword(uint32_t address, uint16_t connectionId);
    void clearPresavedPasswords();
    bool hasPendingPassword(uint32_t address, uint16_t connectionId) const;

    // A bind of the device succeeded: its pending password is saved and
    // dropped. Called under the model lock.
    void bindSucceeded(uint32_t address, uint16_t connectionId);

    void connectionEnded(uint16_t connectionId);

    // Bus handlers.
    void handleGetPassword(wxThreadEvent& event);
    void handlePresaveDevicePassword(wxThreadEvent& event);
    void handleRequestDevicePassword(wxThreadEvent& event);

private:
    struct Pending {
        uint32_t address;
        uint16_t connectionId;
        wxString password;
    };
    using DeviceKey = std::pair<uint32_t, uint16_t>;

    bool readList(wxString* value);
    void savePending(const Pending& pending);

    Application& app_;
    HubModel& model_;
    ModelSeams& seams_;
    std::list<Pending> pending_;
    std::set<DeviceKey> savedPasswordSent_;
};
