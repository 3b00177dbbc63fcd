/*
 * Works out which single bus request a use toggle on a device or group should post, and posts it.
 * deviceUseToggle and groupUseToggle only decide, and return an empty UseRequest when no request
 * applies. postUseRequest builds the payload by message id: an address payload for the device
 * messages, a group payload for the group messages.
 */
#include "gui/UseToggle.h"

#include "core/Bus.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/records/RecordStates.h"
#include "gui/TreeItemData.h"

UseRequest deviceUseToggle(const DeviceEvent& device, const TreeItemData* parent) {
    if (device.state == ItemState::InUse) {
        if (isMine(device))
            return {EVT_STOP_USING_DEVICE, device.address, device.connectionId};
        return {};
    }
    // A device that is not in use can only be reached through its parent group record. When
    // recordOf yields no group here, nothing is asked.
    const GroupEvent* parentGroup = recordOf<GroupEvent>(parent);
    if (!parentGroup)
        return {};
    const GroupEvent& group = *parentGroup;
    if (group.state == ItemState::Free)
        return {EVT_USE_GROUP, group.group, group.connectionId};
    // A group held by another client gives no request, and so does any other state. A device under
    // such a group cannot be taken alone.
    if (group.state == ItemState::InUse && isMine(group))
        return {EVT_USE_DEVICE, device.address, device.connectionId};
    return {};
}

UseRequest groupUseToggle(const GroupEvent& group) {
    if (group.state == ItemState::Free)
        return {EVT_USE_GROUP, group.group, group.connectionId};
    if (group.state == ItemState::InUse && isMine(group))
        return {EVT_STOP_USING_GROUP, group.group, group.connectionId};
    return {};
}

void postUseRequest(const UseRequest& request) {
    switch (request.messageId) {
        case EVT_USE_DEVICE:
        case EVT_STOP_USING_DEVICE: {
            QualifiedAddressPayload payload;
            payload.address = request.target;
            payload.connectionId = request.connectionId;
            postMessage(request.messageId, payload);
            break;
        }
        case EVT_USE_GROUP:
        case EVT_STOP_USING_GROUP: {
            QualifiedGroupPayload payload;
            payload.group = request.target;
            payload.connectionId = request.connectionId;
            postMessage(request.messageId, payload);
            break;
        }
        // An empty request (messageId 0) or any other id falls through here, so nothing is posted.
        default:
            break;
    }
}
