/*
 * Keeps one table of accepted payload classes. Each entry pairs an element name with its type and
 * two captureless functions: one makes a default instance and one posts it as its own class.
 * create looks up entries by name and post by dynamic type, both scanning the table in order. A
 * class missing from kAccepted can therefore neither be made nor posted.
 */
#include "core/payloads/PayloadFactory.h"

#include <typeinfo>

#include "core/Bus.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/EmptyPayload.h"
#include "core/payloads/HostPortPayload.h"
#include "core/payloads/IgnoreDevicePayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/payloads/RenameServerPayload.h"
#include "core/payloads/StringPayload.h"
#include "core/payloads/ToggleAutoUseGroupPayload.h"
#include "core/payloads/ToggleAutoUsePayload.h"

namespace {

struct AcceptedClass {
    const char* name;
    const std::type_info& type;
    SerializablePayload* (*create)();
    void (*post)(int id, const SerializablePayload& payload);
};

template <class T>
AcceptedClass accepted(const char* name) {
    return {name, typeid(T), [] { return static_cast<SerializablePayload*>(new T); },
            [](int id, const SerializablePayload& payload) {
                // The cast holds because post calls this only after typeid matched T exactly.
                postMessage(id, static_cast<const T&>(payload));
            }};
}

const AcceptedClass kAccepted[] = {
    accepted<QualifiedAddressPayload>("QualifiedAddressPayload"),
    accepted<QualifiedGroupPayload>("QualifiedGroupPayload"),
    accepted<StringPayload>("StringPayload"),
    accepted<IgnoreDevicePayload>("IgnoreDevicePayload"),
    accepted<AddressConnIdStringPayload>("AddressConnIdStringPayload"),
    accepted<ToggleAutoUsePayload>("ToggleAutoUsePayload"),
    accepted<ToggleAutoUseGroupPayload>("ToggleAutoUseGroupPayload"),
    accepted<RenameServerPayload>("RenameServerPayload"),
    accepted<HostPortPayload>("HostPortPayload"),
    accepted<EmptyPayload>("EmptyPayload"),
};

}  // namespace

std::unique_ptr<SerializablePayload> PayloadFactory::create(const wxString& elementName) {
    for (const AcceptedClass& entry : kAccepted) {
        // The comparison is exact, so a name with different casing yields null.
        if (elementName == entry.name)
            return std::unique_ptr<SerializablePayload>(entry.create());
    }
    return nullptr;
}

bool PayloadFactory::post(int id, const SerializablePayload& payload) {
    for (const AcceptedClass& entry : kAccepted) {
        // typeid compares the exact dynamic type, so a class derived from a listed one is refused.
        if (typeid(payload) == entry.type) {
            entry.post(id, payload);
            return true;
        }
    }
    return false;
}
