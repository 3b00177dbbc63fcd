#pragma once
// One latency sample of a connection, in milliseconds. Its element carries
// no message id.

#include <wx/string.h>

#include <cstdint>

#include "core/payloads/SerializablePayload.h"

class ConnectionLatencyStatisticPayload : public SerializablePayload {
public:
    ConnectionLatencyStatisticPayload() = default;
    ConnectionLatencyStatisticPayload(const ConnectionLatencyStatisticPayload& other);
    ConnectionLatencyStatisticPayload& operator=(const ConnectionLatencyStatisticPayload& other);

    wxString serialize(int32_t eventId) const override;
    bool deserialize(const wxString& text) override;

    uint16_t connectionId = 0;
    float latency = 0;
    wxString connectionName;
};
