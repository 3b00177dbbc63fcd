/*
 * Builds hub messages from a fuzz input and hands each one to the notification or acknowledgement
 * handler for its type, or reads it as a login reply. The input can also fill the request ledger.
 * One ledger and one set of handlers last for the whole input, so notes made early can match
 * acknowledgements that arrive later. Compact isochronous acknowledgements are relayed, and the
 * result is read in full before it is forwarded.
 */
#include "tests/fuzz/HubMessageFeed.h"

#include <cstdlib>

#include "hub/HubAcknowledgements.h"
#include "hub/HubNotifications.h"
#include "hub/HubRequestLedger.h"
#include "hub/IsoAckCompact.h"

namespace fuzzing {

namespace {

// The types the protocol handler has handlers for, and the login reply the
// connection reads itself.
const uint8_t kTypes[] = {
    MSG_LOGIN_REPLY,        MSG_DEVICE_INFO,          MSG_GROUP_INFO,       MSG_DEVICE_BIND_ACK,
    MSG_GROUP_BIND_ACK,     MSG_DEVICE_UNBIND_ACK,    MSG_GROUP_UNBIND_ACK, MSG_DEVICE_PASSWORD_ACK,
    MSG_SERVER_NOTICE,      MSG_SERVER_CONFIG_CHANGE, MSG_SERVER_MESSAGE,   MSG_POWER_PORT_ACK,
    MSG_START_SERVER_ADMIN, MSG_REMOTE_EXEC_RESPONSE, MSG_ISO_ACK_COMPACT,
};
// The number of message types; choices from here up to CHOICES are ledger notes.
constexpr size_t kTypeCount = sizeof kTypes / sizeof *kTypes;
// Choices past the types: notes of a request in the ledger.
enum Note : size_t { NOTE_DEVICE_BIND = kTypeCount, NOTE_GROUP_BIND, NOTE_PASSWORD, CHOICES };

}  // namespace

// Fixed details of the fake connection that the handlers see.
FeedContext::FeedContext(uint16_t id) {
    info.connectionId = id;
    info.serverSerial = "SER7";
    info.serverName = "Hub7";
    info.serverInterfaceName = "eth1";
    info.host = "10.0.0.7";
    info.port = 18574;
    info.serverMajor = 4;
    info.serverMinor = 2;
}

void FeedContext::sendToHub(ProtocolMsgPtr) {
    ++sentToHub;
}

void FeedContext::forwardToClientDriver(ProtocolMsgPtr) {
    ++forwarded;
}

void feedHubMessages(FuzzInput& input, FeedContext& context, Application* app,
                     HubIdentity* identity, bool* loggedIn) {
    HubRequestLedger ledger;
    HubNotifications notifications(context, app);
    HubAcknowledgements acknowledgements(context, ledger);
    while (!input.empty()) {
        // The byte modulo CHOICES picks one of the 15 types or the 3 notes; for example, byte 16
        // or byte 34 gives choice 16, NOTE_GROUP_BIND.
        const size_t choice = input.byte() % CHOICES;
        if (choice >= kTypeCount) {
            // Each note reads four bytes as its key, and the group bind keeps only the low byte.
            const uint32_t key = input.u32();
            if (choice == NOTE_DEVICE_BIND)
                ledger.noteDeviceBind(key);
            else if (choice == NOTE_GROUP_BIND)
                ledger.noteGroupBind(static_cast<uint8_t>(key));
            else
                ledger.notePasswordSent(key);
            continue;
        }
        const uint8_t type = kTypes[choice];
        // Both reads may come back short at the end of the input, and the payload length is two
        // little-endian bytes, so at most 65535.
        const std::string header = input.bytes(PROTOCOL_HEADER_SIZE);
        const std::string payload = input.bytes(input.u16());
        // The message is sized for the payload actually read, not for the length the input asked
        // for.
        ProtocolMsgPtr msg(newProtocolMsg(type, static_cast<uint32_t>(payload.size())));
        // A null message here means the message could not be made, and abort ends the run.
        if (!msg)
            std::abort();
        // The header's own fields (tag, address, contexts) as the input has
        // them; type and length as the frame had them.
        setMsgBytes(msg.get(), 0, header.data(), header.size());
        // Type and length are written after the header bytes, so they override whatever the input
        // put in those places.
        setMsgType(msg.get(), type);
        setMsgU32(msg.get(), MSG_OFFSET_PAYLOAD_LENGTH, static_cast<uint32_t>(payload.size()));
        setMsgBytes(msg.get(), PROTOCOL_HEADER_SIZE, payload.data(), payload.size());
        switch (type) {
            case MSG_LOGIN_REPLY: {
                HubIdentity read;
                // Only a reply that reads successfully changes *identity and *loggedIn.
                if (readLoginReply(msg.get(), &read)) {
                    *identity = read;
                    *loggedIn = true;
                }
                break;
            }
            case MSG_DEVICE_INFO:
                notifications.handleDeviceInfoMsg(std::move(msg));
                break;
            case MSG_GROUP_INFO:
                notifications.handleGroupInfoMsg(std::move(msg));
                break;
            case MSG_SERVER_NOTICE:
                notifications.handleServerNotice(std::move(msg));
                break;
            case MSG_SERVER_CONFIG_CHANGE:
                notifications.handleServerConfigChange(std::move(msg));
                break;
            case MSG_SERVER_MESSAGE:
                notifications.handleServerMessage(std::move(msg));
                break;
            case MSG_POWER_PORT_ACK:
                notifications.handlePowerPortAck(std::move(msg));
                break;
            case MSG_START_SERVER_ADMIN:
                notifications.handleStartServerAdmin(std::move(msg));
                break;
            case MSG_REMOTE_EXEC_RESPONSE:
                notifications.handleRemoteExecResponse(std::move(msg));
                break;
            case MSG_DEVICE_BIND_ACK:
                acknowledgements.handleDeviceBindAck(std::move(msg));
                break;
            case MSG_GROUP_BIND_ACK:
                acknowledgements.handleGroupBindAck(std::move(msg));
                break;
            case MSG_DEVICE_UNBIND_ACK:
                acknowledgements.handleDeviceUnbindAck(std::move(msg));
                break;
            case MSG_GROUP_UNBIND_ACK:
                acknowledgements.handleGroupUnbindAck(std::move(msg));
                break;
            case MSG_DEVICE_PASSWORD_ACK:
                acknowledgements.handleDevicePasswordAck(std::move(msg));
                break;
            case MSG_ISO_ACK_COMPACT: {
                bool wellFormed = false;
                ProtocolMsgPtr relayed = relayIsoAckCompact(std::move(msg), &wellFormed);
                // What goes on to the driver is an acknowledgement whose
                // length covers its block and no more (read whole, so the
                // sanitizer sees a length past the block).
                if (relayed) {
                    // Any other type coming out of the relay ends the run with abort.
                    if (msgType(relayed.get()) != MSG_ISO_ACK)
                        std::abort();
                    const std::string whole(reinterpret_cast<const char*>(msgBytes(relayed.get())),
                                            msgSize(relayed.get()));
                    context.forwardToClientDriver(std::move(relayed));
                }
                break;
            }
            // Every entry in kTypes has a case, so this is reached only if the list and the switch
            // disagree.
            default:
                std::abort();
        }
    }
}

}  // namespace fuzzing
