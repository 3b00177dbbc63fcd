/*
 * Lets tests visit each field of a record or payload through one walk overload per type, which
 * calls the walker on each field in turn. Each helper passes a generic lambda to walk and picks
 * its action by the field's type at compile time: fill sets distinct values, change alters every
 * field, describe renders fields for comparison, allDefault tests for defaults, and storage
 * collects data addresses. Because every helper shares one walk overload per type, a field missing
 * from that list is missing for all of them. className demangles a type's name, and ClassNames
 * passes it to typed test suites.
 */
#pragma once
// Test helpers that walk every field of a record or payload in declared
// order, written from the field lists of the design rather than from the
// classes, so a field that a copy forgets shows up in the tests.
//
// A walker is called with each field: wxString, bool, arithmetic values,
// byte arrays and the owned byte buffer.

#include <cxxabi.h>
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/ConnectionLatencyStatisticPayload.h"
#include "core/payloads/EmptyPayload.h"
#include "core/payloads/HostPortPayload.h"
#include "core/payloads/IgnoreDevicePayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/payloads/RenameServerPayload.h"
#include "core/payloads/StringPayload.h"
#include "core/payloads/ToggleAutoUseGroupPayload.h"
#include "core/payloads/ToggleAutoUsePayload.h"
#include "core/records/AppExitRequestPayload.h"
#include "core/records/BindAckEvent.h"
#include "core/records/ClearAutoUsePayload.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/EncryptedRequest.h"
#include "core/records/GroupBindAckEvent.h"
#include "core/records/GroupEvent.h"
#include "core/records/GroupUnbindAckEvent.h"
#include "core/records/LookupStateControlEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/PortPowerControlPayload.h"
#include "core/records/RemoteExecResponse.h"
#include "core/records/RequestDevicePasswordPayload.h"
#include "core/records/ServerConfigChangedEvent.h"
#include "core/records/SetDebugLevelPayload.h"
#include "core/records/StartServerAdminPayload.h"
#include "core/records/UnbindAckEvent.h"

namespace record_fields {

// --- the field lists ------------------------------------------------------

template <class W>
void walk(ConnectionEvent& r, W&& w) {
    // The comma operator sequences the calls left to right, so fields are visited in list order,
    // and describe's output depends on that order.
    w(r.serverName), w(r.interfaceName), w(r.modelName), w(r.host), w(r.serverSerial);
    w(r.serverMajor), w(r.serverMinor), w(r.serverRevision), w(r.remoteAdmin), w(r.port);
    w(r.error), w(r.secure), w(r.connectionId), w(r.state), w(r.connectedTime), w(r.uuid);
    w(r.transportId), w(r.wayspotAvailable), w(r.wayspotEnabled), w(r.wayspotId);
    w(r.serverError), w(r.clientError), w(r.buildstring), w(r.peer), w(r.localName);
}

template <class W>
void walk(DeviceEvent& r, W&& w) {
    w(r.vendor), w(r.product), w(r.idVendor), w(r.idProduct), w(r.address), w(r.connectionId);
    w(r.group), w(r.state), w(r.serverSerial), w(r.serverName), w(r.serverInterfaceName);
    w(r.deviceSerial), w(r.connectionUUID), w(r.boundConnectionUUID), w(r.boundConnectionIp);
    w(r.boundConnectionIp6), w(r.boundClientHostname), w(r.nickname), w(r.localName);
    w(r.clientId), w(r.numConfigurations), w(r.numInterfacesInFirstConfiguration);
    w(r.firstInterfaceClass), w(r.firstInterfaceSubClass), w(r.firstInterfaceProtocol);
    w(r.hideClientInfo);
}

template <class W>
void walk(GroupEvent& r, W&& w) {
    w(r.connectionId), w(r.group), w(r.state), w(r.portmask), w(r.serverSerial), w(r.serverName);
    w(r.serverInterfaceName), w(r.connectionUUID), w(r.boundConnectionUUID);
    w(r.boundConnectionIp), w(r.boundConnectionIp6), w(r.boundClientHostname), w(r.nickname);
    w(r.localName), w(r.clientId), w(r.hideClientInfo);
}

template <class W>
void walk(BindAckEvent& r, W&& w) {
    // The three acknowledgement records share one shape: an address or group, the connection id,
    // and an error or reason.
    w(r.address), w(r.connectionId), w(r.error);
}
template <class W>
void walk(UnbindAckEvent& r, W&& w) {
    w(r.address), w(r.connectionId), w(r.reason);
}
template <class W>
void walk(GroupBindAckEvent& r, W&& w) {
    w(r.group), w(r.connectionId), w(r.error);
}
template <class W>
void walk(GroupUnbindAckEvent& r, W&& w) {
    w(r.group), w(r.connectionId), w(r.reason);
}

template <class W>
void walk(ServerConfigChangedEvent& r, W&& w) {
    w(r.connectionId), w(r.serverName), w(r.serverSerial), w(r.wayspotAvailable);
    w(r.wayspotEnabled), w(r.wayspotId);
}

template <class W>
void walk(MessageBoxEvent& r, W&& w) {
    w(r.message), w(r.style), w(r.connectionId), w(r.hub);
}
template <class W>
void walk(LookupStateControlEvent& r, W&& w) {
    w(r.serviceName), w(r.command);
}
template <class W>
void walk(PortPowerControlPayload& r, W&& w) {
    w(r.address), w(r.connectionId), w(r.on);
}
template <class W>
void walk(RequestDevicePasswordPayload& r, W&& w) {
    w(r.address), w(r.connectionId);
}
template <class W>
void walk(AppExitRequestPayload& r, W&& w) {
    w(r.confirm);
}
template <class W>
void walk(ClearAutoUsePayload& r, W&& w) {
    w(r.target);
}
template <class W>
void walk(SetDebugLevelPayload& r, W&& w) {
    w(r.on), w(r.timestamp);
}

template <class W>
void walk(StartServerAdminPayload& r, W&& w) {
    // The record is itself an OwnedByteBuffer, so its base part is passed as a field and visited
    // first, ahead of the named members.
    w(static_cast<OwnedByteBuffer&>(r)), w(r.connectionId), w(r.hubName);
}
template <class W>
void walk(EncryptedRequest& r, W&& w) {
    w(static_cast<OwnedByteBuffer&>(r)), w(r.connectionId);
}
template <class W>
void walk(RemoteExecResponse& r, W&& w) {
    w(static_cast<OwnedByteBuffer&>(r)), w(r.connectionId), w(r.hub);
}

template <class W>
void walk(QualifiedAddressPayload& r, W&& w) {
    w(r.address), w(r.connectionId);
}
template <class W>
void walk(QualifiedGroupPayload& r, W&& w) {
    w(r.group), w(r.connectionId);
}
template <class W>
void walk(AddressConnIdStringPayload& r, W&& w) {
    w(r.address), w(r.connectionId), w(r.string);
}
template <class W>
void walk(IgnoreDevicePayload& r, W&& w) {
    w(r.idVendor), w(r.idProduct), w(r.connectionId);
}
template <class W>
void walk(ToggleAutoUsePayload& r, W&& w) {
    w(r.serverSerial), w(r.serverName), w(r.serverInterfaceName), w(r.idProduct), w(r.idVendor);
    w(r.address), w(r.connectionId), w(r.state);
}
template <class W>
void walk(ToggleAutoUseGroupPayload& r, W&& w) {
    w(r.serverSerial), w(r.serverName), w(r.serverInterfaceName), w(r.group), w(r.connectionId);
    w(r.state);
}
template <class W>
void walk(RenameServerPayload& r, W&& w) {
    w(r.hostnameColonPort), w(r.serverSerial), w(r.serverName);
}
template <class W>
void walk(StringPayload& r, W&& w) {
    w(r.string);
}
template <class W>
void walk(HostPortPayload& r, W&& w) {
    w(r.host), w(r.port);
}
// Visits nothing, so fill and change leave it as is, describe gives an empty list and allDefault
// is always true.
template <class W>
void walk(EmptyPayload&, W&&) {}
template <class W>
void walk(ConnectionLatencyStatisticPayload& r, W&& w) {
    w(r.connectionId), w(r.latency), w(r.connectionName);
}

// --- what the tests do with the fields ------------------------------------

// Text with the characters that need care on every edge: XML specials and
// characters outside ASCII.
inline wxString awkwardText(int n) {
    // For n = 3 this gives "t3 &<>\"' " followed by two non-ASCII characters, covering escaping
    // and multi-byte UTF-8 together.
    return wxString::Format("t%d &<>\"' ", n) + wxString::FromUTF8("\xc3\xa9\xe4\xb8\xad");
}

// Every field set to a value of its own derived from seed: texts non-empty,
// numbers 1 to 100 (fits every field, 8-bit group numbers included).
template <class R>
void fill(R& record, int seed) {
    int n = seed;
    walk(record, [&n](auto& field) {
        using F = std::decay_t<decltype(field)>;
        // n advances once per field, so fields get consecutive values: seed 1 gives 2, 3, 4 and so
        // on, and seed 99 gives 100 and then wraps to 1.
        const int value = n++ % 100 + 1;
        if constexpr (std::is_same_v<F, wxString>) {
            field = awkwardText(value);
        } else if constexpr (std::is_same_v<F, bool>) {
            field = true;
        } else if constexpr (std::is_arithmetic_v<F>) {
            // Also covers float fields such as latency.
            field = static_cast<F>(value);
        } else if constexpr (std::is_same_v<F, OwnedByteBuffer>) {
            // Five bytes with a zero in the middle, so a copy must go by length to keep all of
            // them. The first and fourth bytes depend on the seed.
            const uint8_t bytes[] = {uint8_t(value), 0, 0xff, uint8_t(value + 1), 7};
            field.setData(bytes, sizeof bytes);
        } else {
            // For the remaining case, fixed byte arrays, each byte is value plus its index, e.g.
            // value 5 gives 5, 6, 7 and so on.
            for (auto& byte : field)
                byte = static_cast<uint8_t>(value + (&byte - field.data()));
        }
    });
}

// Every field changed in place (texts appended to, so a shared buffer would
// show the change on the other side too).
template <class R>
void change(R& record) {
    walk(record, [](auto& field) {
        using F = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<F, wxString>) {
            field.append("+");
        } else if constexpr (std::is_same_v<F, bool>) {
            // Caught before the arithmetic branch, so a bool flips instead of becoming true from
            // +1.
            field = !field;
        } else if constexpr (std::is_arithmetic_v<F>) {
            // Cast back to the field type, so an 8-bit 255 wraps to 0 instead of widening.
            field = static_cast<F>(field + 1);
        } else if constexpr (std::is_same_v<F, OwnedByteBuffer>) {
            // The buffer grows by one byte, so its size changes along with its contents.
            std::vector<uint8_t> bytes(field.data(), field.data() + field.size());
            bytes.push_back(42);
            field.setData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        } else {
            for (auto& byte : field)
                byte = static_cast<uint8_t>(~byte);
        }
    });
}

// One readable line per field (read in place: a copy could hide a lost field).
template <class R>
std::vector<std::string> describe(R& record) {
    std::vector<std::string> out;
    walk(record, [&out](auto& field) {
        using F = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<F, wxString>) {
            // Texts are compared as UTF-8 bytes, and the "text:" prefix keeps the text "1"
            // distinct from the number 1.
            out.push_back("text:" + std::string(field.utf8_str().data()));
        } else if constexpr (std::is_same_v<F, bool>) {
            out.push_back(field ? "true" : "false");
        } else if constexpr (std::is_arithmetic_v<F>) {
            // For a float this gives six decimals, so latency values are compared at that
            // precision, e.g. 1.5f becomes "1.500000".
            out.push_back(std::to_string(field));
        } else if constexpr (std::is_same_v<F, OwnedByteBuffer>) {
            // Built from pointer and length, so zero bytes inside the buffer are kept.
            out.push_back("buffer:" + std::string(field.data(), field.data() + field.size()));
        } else {
            out.push_back("bytes:" + std::string(field.begin(), field.end()));
        }
    });
    return out;
}

// True when every field holds its default: empty, zero or false.
template <class R>
bool allDefault(R& record) {
    bool result = true;
    walk(record, [&result](auto& field) {
        using F = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<F, wxString>) {
            result = result && field.empty();
        } else if constexpr (std::is_arithmetic_v<F>) {
            // bool fields also land here, because they count as arithmetic, and compare against
            // false.
            result = result && field == F{};
        } else if constexpr (std::is_same_v<F, OwnedByteBuffer>) {
            result = result && field.size() == 0;
        } else {
            for (auto byte : field)
                result = result && byte == 0;
        }
    });
    return result;
}

// Where the record keeps its non-empty texts and buffers.
template <class R>
std::vector<const void*> storage(R& record) {
    // Returns the character and byte data addresses. Comparing them between a copy and its source
    // shows whether the two share storage.
    std::vector<const void*> out;
    walk(record, [&out](auto& field) {
        using F = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<F, wxString>) {
            // Empty texts are skipped because they hold no characters to share.
            if (!field.empty())
                out.push_back(field.wx_str());
        } else if constexpr (std::is_same_v<F, OwnedByteBuffer>) {
            if (field.size() != 0)
                out.push_back(field.data());
        }
    });
    return out;
}

// The class's own name ("DeviceEvent"), also the name of its XML element.
template <class T>
std::string className() {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, which unique_ptr frees with std::free.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
    // A nonzero status means demangling failed, so the mangled name is returned instead.
    return status == 0 ? name.get() : typeid(T).name();
}

// Names typed test cases after their class.
struct ClassNames {
    template <class T>
    static std::string GetName(int) {
        // The index is ignored, so test names show the class instead of a number.
        return className<T>();
    }
};

}  // namespace record_fields
