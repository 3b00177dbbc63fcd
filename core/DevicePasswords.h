#pragma once
// Passwords: the pass phrase a worker thread asks for (EVT_GET_PASSWORD) and
// the passwords that protect hub devices. A device password the user asked
// to save waits in a pending list until a bind with it succeeds, and is then
// saved under "/General/PresavedPasswords" (see PresavedPasswordList), one
// entry per device.
//
// The hub acknowledges a device password it accepts, and the device is then
// used again; it refuses one by leaving it unanswered, or by asking for a
// password again at that use. A refused password is told to the user (a
// message box in the window, a log line in the daemon) and never saved; a
// refused saved password is forgotten. Nobody is asked again until the
// device is used again.
//
// Passwords appear in the configuration file only, never in a log line.

#include <wx/event.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <utility>

class Application;
class BusBindings;
class DelayScheduler;
class HubModel;
struct ModelSeams;

class DevicePasswords {
public:
    // How long the hub has to acknowledge a password before it counts as
    // refused: a hub answers at once.
    static constexpr int kAnswerSeconds = 10;
    // The bind answer that asks for the device's password.
    static constexpr int kPasswordNeeded = 6;

    DevicePasswords(Application& app, HubModel& model, ModelSeams& seams, DelayScheduler& delays);

    void bindEvents(BusBindings& bindings);

    // The saved password of a device on that connection's hub; empty when
    // there is none (or the hub is not in the model).
    wxString getPresavedPassword(uint32_t address, uint16_t connectionId);

    // A saved password that has not been sent since the device's last
    // successful bind; empty otherwise.
    wxString getUnsentPresavedPassword(uint32_t address, uint16_t connectionId);
    // The saved password was sent to the hub for this device.
    void noteSavedPasswordSent(uint32_t address, uint16_t connectionId);

    // The hub answered a bind of the device with `error`. True when a
    // password sent for the device awaited that answer and the answer
    // refuses it (another password request); the refusal has then been
    // told. Any answer ends the wait.
    bool bindAnswered(uint32_t address, uint16_t connectionId, int error);
    // Whether a password sent for the device still awaits the hub's answer.
    bool awaitingAnswer(uint32_t address, uint16_t connectionId) const;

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
    // A password goes to the hub: its answer is awaited. Passed on.
    void handleSendDevicePassword(wxThreadEvent& event);
    // The device is used again, as the hub's acknowledgement of its password
    // asks: the answer has come. Passed on.
    void handleUseDevice(wxThreadEvent& event);

private:
    struct Pending {
        uint32_t address;
        uint16_t connectionId;
        wxString password;
    };
    using DeviceKey = std::pair<uint32_t, uint16_t>;
    // A password sent and not yet answered.
    struct Awaited {
        unsigned sending;   // which sending, so a late timer of an earlier one does nothing
        bool saved;         // the saved password, not one the user typed
        bool acknowledged;  // the hub took it and the device is being used again
    };

    bool readList(wxString* value);
    void savePending(const Pending& pending);
    bool forgetSavedEntry(uint32_t address, uint16_t connectionId);
    void answerOverdue(const DeviceKey& device, unsigned sending);
    void refused(const DeviceKey& device, bool saved);
    // The device's name for the user: its local name, name or product, else
    // its address.
    wxString deviceName(const DeviceKey& device);

    Application& app_;
    HubModel& model_;
    ModelSeams& seams_;
    DelayScheduler& delays_;
    std::list<Pending> pending_;
    std::set<DeviceKey> savedPasswordSent_;
    std::map<DeviceKey, Awaited> awaited_;
    unsigned sendings_ = 0;
};
