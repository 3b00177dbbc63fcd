#pragma once
// The platform-neutral half of the client driver: the meeting point between
// the hub connections and the local USB driver. It holds the down-going
// queue (hub messages for the driver, worked off by one transmit thread),
// the up-going dispatch (requests of attached devices, forwarded to their
// hub connections), the table of one-byte device ids, and the driver's bus
// handlers, which are live from construction on.
//
// Everything a hub connection's end sets off happens on the transmit thread,
// in queue order behind what that connection queued before it: the devices
// of the connection are detached, its device ids freed, and anything it
// queued later is refused.

#include <wx/event.h>

#include "core/Bus.h"
#include "core/ClientDriver.h"
#include "core/records/SetDebugLevelPayload.h"
#include "usb/DeviceAddressTable.h"
#include "usb/DriverTxQueue.h"
#include "usb/HubRequestDispatch.h"

class HubLinks;

class ClientDriverCore : public ClientDriver {
public:
    explicit ClientDriverCore(HubLinks& hubs);
    ~ClientDriverCore() override;
    ClientDriverCore(const ClientDriverCore&) = delete;
    ClientDriverCore& operator=(const ClientDriverCore&) = delete;

    void driverTxPut(ProtocolMsgPtr msg, uint16_t connectionId) override;

    // Detaches every device and ends the driver's threads. Main thread.
    virtual void stop() = 0;
    // Debug mode on or off. Main thread.
    virtual void setDebugLevel(const SetDebugLevelPayload& payload) = 0;

protected:
    DriverTxQueue& txQueue() { return queue_; }
    DeviceAddressTable& addressTable() { return addresses_; }
    HubRequestDispatch& dispatch() { return dispatch_; }
    // Drops the bus handlers; no handler runs after this returns.
    void unbindEvents() { bindings_.unbindAll(); }

private:
    void handleStopClientDriver(wxThreadEvent& event);
    void handleConnectionChanged(wxThreadEvent& event);
    void handleSetDriverDebugLevel(wxThreadEvent& event);

    DriverTxQueue queue_;
    DeviceAddressTable addresses_;
    HubRequestDispatch dispatch_;
    BusBindings bindings_;
};
