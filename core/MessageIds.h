#pragma once
// The message ids of the bus. One enumeration shared by every subsystem; the
// values are also part of the local control protocol ("EVT," carries them in
// the payload XML), so they never change.

// X(id, name, data form, payload class name)
// Data forms: PAYLOAD (an object in the event's wxAny), INT (the event's
// integer), STRING (the event's string), NONE. A table: one entry a line,
// whatever its length.
// clang-format off
#define VNX_MESSAGE_IDS(X) \
    X(1, EVT_PERFORM_POWER_PORT, PAYLOAD, "PortPowerControlPayload") \
    X(4, EVT_COLLECT_DEBUG_LOG, NONE, "none") \
    X(5, EVT_TOGGLE_DEBUG_MODE, NONE, "none") \
    X(6, EVT_SET_DRIVER_DEBUG_LEVEL, PAYLOAD, "SetDebugLevelPayload") \
    X(8, EVT_UPDATE_ROOT_LABEL, STRING, "wxString") \
    X(10, EVT_AUTO_FIND_OFF, NONE, "none") \
    X(12, EVT_HUB_FOUND, PAYLOAD, "LookupStateChangePayload") \
    X(13, EVT_AUTO_REFRESH, NONE, "none") \
    X(14, EVT_CONNECTION_CHANGED, PAYLOAD, "ConnectionEvent") \
    X(15, EVT_DEVICE_CHANGED, PAYLOAD, "DeviceEvent") \
    X(16, EVT_PERFORM_USE_DEVICE, PAYLOAD, "QualifiedAddressPayload") \
    X(17, EVT_PERFORM_STOP_USING_DEVICE, PAYLOAD, "QualifiedAddressPayload") \
    X(18, EVT_PERFORM_USE_GROUP, PAYLOAD, "QualifiedGroupPayload") \
    X(19, EVT_PERFORM_STOP_USING_GROUP, PAYLOAD, "QualifiedGroupPayload") \
    X(24, EVT_LOOKUP_STATE_CONTROL, PAYLOAD, "LookupStateControlEvent") \
    X(25, EVT_ADD_KNOWN_HUB, PAYLOAD, "HostPortPayload") \
    X(26, EVT_REMOVE_KNOWN_HUB, PAYLOAD, "HostPortPayload") \
    X(27, EVT_ADD_KNOWN_HUB_BY_ID, PAYLOAD, "StringPayload") \
    X(28, EVT_REMOVE_KNOWN_HUB_BY_ID, PAYLOAD, "StringPayload") \
    X(30, EVT_SET_DEVICE_NICKNAME, PAYLOAD, "AddressConnIdStringPayload") \
    X(31, EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, PAYLOAD, "MessageBoxEvent") \
    X(32, EVT_DISPLAY_SINGLE_MESSAGE_BOX, PAYLOAD, "MessageBoxEvent") \
    X(33, EVT_APP_EXIT_REQUEST, PAYLOAD, "AppExitRequestPayload") \
    X(35, EVT_CLOSE_CONNECTION, INT, "int") \
    X(36, EVT_SHUTDOWN_CONNECTION_MANAGER, NONE, "none") \
    X(37, EVT_CONNECTIONS_CLOSED, NONE, "none") \
    X(38, EVT_CONNECTION_MANAGER_STOPPED, NONE, "none") \
    X(39, EVT_STOP_CLIENT_DRIVER, NONE, "none") \
    X(40, EVT_SHOW_ABOUT, NONE, "none") \
    X(41, EVT_SHOW_MAIN_WINDOW, NONE, "none") \
    X(42, EVT_HIDE_MAIN_WINDOW, NONE, "none") \
    X(43, EVT_SERVER_CONFIG_CHANGED, PAYLOAD, "ServerConfigChangedEvent") \
    X(44, EVT_LOG_ITEM, PAYLOAD, "LogItemEvent") \
    X(45, EVT_SHOW_LOG_VIEWER, NONE, "none") \
    X(46, EVT_SHOW_LATENCY_GRAPH, NONE, "none") \
    X(47, EVT_CLEAR_LOG, NONE, "none") \
    X(48, EVT_LOG_CLEARED, NONE, "none") \
    X(49, EVT_LOG_VIEWER_SCROLL_TO_END, NONE, "none") \
    X(50, EVT_DEVICE_BIND_ACK, PAYLOAD, "BindAckEvent") \
    X(51, EVT_DEVICE_UNBIND_ACK, PAYLOAD, "UnbindAckEvent") \
    X(52, EVT_TOGGLE_AUTO_FIND, NONE, "none") \
    X(53, EVT_TOGGLE_AUTO_USE_ALL, NONE, "none") \
    X(54, EVT_TOGGLE_AUTO_USE_HUB, PAYLOAD, "ToggleAutoUsePayload") \
    X(61, EVT_TOGGLE_AUTO_USE_HUB_BY_NAME, STRING, "wxString") \
    X(63, EVT_USE_DEVICE, PAYLOAD, "QualifiedAddressPayload") \
    X(64, EVT_STOP_USING_DEVICE, PAYLOAD, "QualifiedAddressPayload") \
    X(65, EVT_USE_GROUP, PAYLOAD, "QualifiedGroupPayload") \
    X(66, EVT_STOP_USING_GROUP, PAYLOAD, "QualifiedGroupPayload") \
    X(68, EVT_CLIENT_ID_CHANGED, NONE, "none") \
    X(72, EVT_START_SERVER_ADMIN, PAYLOAD, "StartServerAdminPayload") \
    X(73, EVT_REMOTE_EXEC_REQUEST, PAYLOAD, "EncryptedRequest") \
    X(74, EVT_REMOTE_EXEC_RESPONSE, PAYLOAD, "RemoteExecResponse") \
    X(77, EVT_SET_ADMIN_PASSWORD, PAYLOAD, "EncryptedRequest") \
    X(78, EVT_USE_DEVICE_WHEN_AVAILABLE, PAYLOAD, "QualifiedAddressPayload") \
    X(79, EVT_IGNORE_DEVICE, PAYLOAD, "IgnoreDevicePayload") \
    X(80, EVT_PERFORM_IGNORE_DEVICE, PAYLOAD, "IgnoreDevicePayload") \
    X(87, EVT_REQUEST_DEVICE_PASSWORD, PAYLOAD, "RequestDevicePasswordPayload") \
    X(88, EVT_SEND_DEVICE_PASSWORD, PAYLOAD, "AddressConnIdStringPayload") \
    X(89, EVT_PRESAVE_DEVICE_PASSWORD, PAYLOAD, "AddressConnIdStringPayload") \
    X(90, EVT_GET_PASSWORD, PAYLOAD, "GetPasswordPayload") \
    X(93, EVT_CLEAR_AUTO_USE, PAYLOAD, "ClearAutoUsePayload") \
    X(96, EVT_POWER_CYCLE_PORT, PAYLOAD, "QualifiedAddressPayload") \
    X(97, EVT_INSTALL_SERVICE_REQUEST, NONE, "none") \
    X(98, EVT_IPC_REQUEST, PAYLOAD, "IPCRequestPayload") \
    X(99, EVT_CONNECTION_LATENCY_STATISTIC, PAYLOAD, "ConnectionLatencyStatisticPayload") \
    X(104, EVT_START_MANUAL_LOOKUP, NONE, "none") \
    X(105, EVT_GROUP_CHANGED, PAYLOAD, "GroupEvent") \
    X(106, EVT_GROUP_BIND_ACK, PAYLOAD, "GroupBindAckEvent") \
    X(107, EVT_GROUP_UNBIND_ACK, PAYLOAD, "GroupUnbindAckEvent") \
    X(108, EVT_REFRESH, NONE, "none") \
    X(110, EVT_HIDE_HUB, PAYLOAD, "HostPortPayload") \
    X(111, EVT_UNHIDE_HUB, PAYLOAD, "HostPortPayload") \
    X(112, EVT_TOGGLE_AUTO_USE_GROUP, PAYLOAD, "ToggleAutoUseGroupPayload") \
    X(113, EVT_TOGGLE_AUTO_USE_GROUP_BY_ADDRESS, PAYLOAD, "QualifiedGroupPayload") \
    X(114, EVT_STOP_USING_ALL_GROUPS, NONE, "none") \
    X(115, EVT_USE_GROUP_WHEN_AVAILABLE, PAYLOAD, "QualifiedGroupPayload") \
    X(116, EVT_SET_GROUP_NICKNAME, PAYLOAD, "AddressConnIdStringPayload") \
    X(117, EVT_RENAME_HUB, PAYLOAD, "RenameServerPayload")
// clang-format on

enum MessageId {
#define VNX_DECLARE_ID(id, name, kind, cls) name = id,
    VNX_MESSAGE_IDS(VNX_DECLARE_ID)
#undef VNX_DECLARE_ID
};

enum class MessageDataKind { None, Payload, Int, String };

struct MessageIdInfo {
    int id;
    const char* name;
    MessageDataKind kind;
    const char* payloadClass;  // class name for Payload, "int", "wxString" or "none"
};

// The entry of an id, or nullptr for a value that is not in use.
const MessageIdInfo* messageIdInfo(int id);

// Every id in use, in ascending order.
const MessageIdInfo* allMessageIds(int* count);

// Name of an id ("EVT_USE_DEVICE"), or "EVT_<number>" for an unused value.
const char* messageIdName(int id);
