/*
 * Builds one table of id entries from the VNX_MESSAGE_IDS list and answers lookups by a linear
 * search over it. An id not in the table gets a generated name.
 */
#include "core/MessageIds.h"

#include <cstdio>

namespace {
// These aliases let the list's PAYLOAD, INT, STRING and NONE words expand to enum values inside
// the table entries.
constexpr MessageDataKind PAYLOAD = MessageDataKind::Payload;
constexpr MessageDataKind INT = MessageDataKind::Int;
constexpr MessageDataKind STRING = MessageDataKind::String;
constexpr MessageDataKind NONE = MessageDataKind::None;

const MessageIdInfo kIds[] = {
#define VNX_ID_ENTRY(id, name, kind, cls) {id, #name, kind, cls},
    VNX_MESSAGE_IDS(VNX_ID_ENTRY)
#undef VNX_ID_ENTRY
};
constexpr int kIdCount = sizeof(kIds) / sizeof(kIds[0]);
}  // namespace

const MessageIdInfo* messageIdInfo(int id) {
    for (const MessageIdInfo& info : kIds) {
        if (info.id == id)
            return &info;
    }
    return nullptr;
}

const MessageIdInfo* allMessageIds(int* count) {
    *count = kIdCount;
    return kIds;
}

const char* messageIdName(int id) {
    if (const MessageIdInfo* info = messageIdInfo(id))
        return info->name;
    // The buffer is per thread: the returned name stays valid until the same thread names another
    // unused id.
    thread_local char buffer[24];
    std::snprintf(buffer, sizeof(buffer), "EVT_%d", id);
    return buffer;
}
