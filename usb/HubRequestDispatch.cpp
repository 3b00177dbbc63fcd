/*
 * Forwards the driver's up-going requests to their hub connections through a table from message
 * type to handler. The five request types share forward; any other type gets a warning and is
 * dropped.
 */
#include "usb/HubRequestDispatch.h"

#include <wx/log.h>

#include "usb/HubLinks.h"

HubRequestDispatch::HubRequestDispatch(HubLinks& hubs) : hubs_(hubs) {
    for (const uint8_t type : {MSG_CONTROL_REQUEST, MSG_BULK_INT_REQUEST, MSG_CLEAR_HALT,
                               MSG_CANCEL_ENDPOINT, MSG_ISO_REQUEST})
        handlerTable_[type] = &HubRequestDispatch::forward;
}

bool HubRequestDispatch::hubTakesIsoRequestV2(uint8_t serverMajor, uint8_t serverMinor) {
    // A hub at 3.9 or 4.0 takes the second iso format; a hub at 3.8 does not.
    return serverMajor > 3 || (serverMajor == 3 && serverMinor > 8);
}

void HubRequestDispatch::handleDriverRxMsg(ProtocolMsgPtr msg, uint16_t connectionId) {
    if (!msg)
        return;
    const Handler handler = handlerTable_[msgType(msg.get())];
    if (!handler) {
        wxLogWarning("ClientDriver no handler function for msg %d",
                     static_cast<int>(msgType(msg.get())));
        return;
    }
    (this->*handler)(std::move(msg), connectionId);
}

void HubRequestDispatch::forward(ProtocolMsgPtr msg, uint16_t connectionId) {
    if (msgType(msg.get()) == MSG_ISO_REQUEST) {
        const auto version = hubs_.hubVersion(connectionId);
        // With no connection under this id, the iso request is dropped before any send.
        if (!version)
            return;
        if (hubTakesIsoRequestV2(version->major, version->minor))
            setMsgType(msg.get(), MSG_ISO_REQUEST_V2);
    }
    hubs_.queueMsg(connectionId, std::move(msg));
}
