#pragma once
// Names for the states and error codes the state records carry. The
// records, the hub's messages, the client-state XML and the control channel
// keep the numbers (they are the system's own), so each enum has those
// numbers as its values and compares directly with a record's integer field:
// `record.state == ItemState::InUse`.

#include <cstdint>
#include <type_traits>

// ConnectionEvent::state: where a hub connection is. A Connection starts
// Waiting, goes Connecting, Connected (login sent), then LoggedIn, or Closing
// after a refused login, and ends in Ended; no connection reports New.
enum class ConnectionPhase : int32_t {
    New = 0,
    LoggedIn = 1,
    Waiting = 2,
    Connecting = 3,
    Connected = 4,
    Ended = 5,
    Closing = 6,
};

// DeviceEvent::state and GroupEvent::state: Gone when the hub no longer
// reports the item.
enum class ItemState : uint8_t {
    Gone = 0,
    Free = 1,
    InUse = 2,
};

// ConnectionEvent::clientError: why the client closed the connection.
enum class ClientError : int32_t {
    None = 0,
    HubCertificateRefused = 1,
    DuplicateConnection = 2,
    IncompatibleHub = 3,
    HiddenHub = 4,
};

// ConnectionEvent::serverError: why the hub refused the login (its own
// code; any value above these is a refusal too).
enum class ServerError : int32_t {
    None = 0,
    UnregisteredClientId = 1,
    InvalidClientCertificate = 2,
    TooManyClients = 3,
};

constexpr int32_t stateValue(ConnectionPhase phase) {
    return static_cast<int32_t>(phase);
}
constexpr uint8_t stateValue(ItemState state) {
    return static_cast<uint8_t>(state);
}

constexpr int32_t errorValue(ClientError error) {
    return static_cast<int32_t>(error);
}
constexpr int32_t errorValue(ServerError error) {
    return static_cast<int32_t>(error);
}

template <class Code>
inline constexpr bool isRecordCode =
    std::is_same_v<Code, ConnectionPhase> || std::is_same_v<Code, ItemState> ||
    std::is_same_v<Code, ClientError> || std::is_same_v<Code, ServerError>;

// The record fields are plain integers (uint8_t and int32_t both arrive here
// as int).
template <class Code, class = std::enable_if_t<isRecordCode<Code>>>
constexpr bool operator==(int value, Code code) {
    return value == static_cast<std::underlying_type_t<Code>>(code);
}
template <class Code, class = std::enable_if_t<isRecordCode<Code>>>
constexpr bool operator!=(int value, Code code) {
    return !(value == code);
}

// The model keeps a connection's records while it is LoggedIn, Connecting,
// Connected or Closing; New, Waiting and Ended count as ended.
constexpr bool isActivePhase(int value) {
    return value == ConnectionPhase::LoggedIn || value == ConnectionPhase::Connecting ||
           value == ConnectionPhase::Connected || value == ConnectionPhase::Closing;
}
