#pragma once
// The up-going dispatch: a request that the driver made of a USB/IP command
// is handed, by its type byte, to a handler that forwards it to the right hub
// connection, rewriting the type for newer hubs where the protocol changed.
// The table has an entry for every byte value; only the request types the
// driver makes have a handler.

#include <array>
#include <cstdint>

#include "hub/ProtocolMsg.h"

class HubLinks;

class HubRequestDispatch {
public:
    explicit HubRequestDispatch(HubLinks& hubs);

    // Takes msg over: forwarded, or dropped with a warning when its type has
    // no handler. Any thread; takes no lock of its own.
    void handleDriverRxMsg(ProtocolMsgPtr msg, uint16_t connectionId);

    // Hubs from version 3.9 on take isochronous requests in their second form.
    static bool hubTakesIsoRequestV2(uint8_t serverMajor, uint8_t serverMinor);

private:
    using Handler = void (HubRequestDispatch::*)(ProtocolMsgPtr msg, uint16_t connectionId);

    void forward(ProtocolMsgPtr msg, uint16_t connectionId);

    HubLinks& hubs_;
    std::array<Handler, 256> handlerTable_{};
};
