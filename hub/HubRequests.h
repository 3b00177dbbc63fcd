#pragma once
// The bus requests that become requests to one hub: use and release of
// devices and groups, port power, device passwords, ignoring a kind of
// device, and the hub administration's enciphered requests. Every Connection
// has one of these; each handler acts only on requests naming its
// connection and always lets the request go on to the other connections'
// handlers.
//
// Main thread. Binds and passwords are noted in the ledger before they are
// queued, so their answers are recognised however quickly they come.

#include <wx/event.h>

class BusBindings;
class HubMessageContext;
class HubRequestLedger;

class HubRequests {
public:
    HubRequests(HubMessageContext& context, HubRequestLedger& ledger);

    // Binds every handler below to its bus request.
    void bindTo(BusBindings& bindings);

    void handlePerformUseDevice(wxThreadEvent& event);
    void handlePerformStopUsingDevice(wxThreadEvent& event);
    void handlePerformUseGroup(wxThreadEvent& event);
    void handlePerformStopUsingGroup(wxThreadEvent& event);
    void handlePerformPowerPort(wxThreadEvent& event);
    void handleRemoteExecRequest(wxThreadEvent& event);
    void handleSetAdminPassword(wxThreadEvent& event);
    void handlePerformIgnoreDevice(wxThreadEvent& event);
    void handleSendDevicePassword(wxThreadEvent& event);

private:
    // Reads the request and tells whether it names this connection.
    template <class Payload>
    bool forThisConnection(wxThreadEvent& event, Payload* payload);
    void sendEncrypted(wxThreadEvent& event, bool adminPassword);

    HubMessageContext& context_;
    HubRequestLedger& ledger_;
};
