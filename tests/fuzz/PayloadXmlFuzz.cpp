// The payload classes a local client sends as XML with "EVT,": any text is
// either refused with every field untouched or read, and what is read writes
// out, reads back and writes out again to the very same text.

#include <wx/init.h>

#include <cstdlib>
#include <cstring>

#include "core/payloads/PayloadFactory.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

const char* const kClasses[] = {
    "QualifiedAddressPayload",
    "QualifiedGroupPayload",
    "StringPayload",
    "IgnoreDevicePayload",
    "AddressConnIdStringPayload",
    "ToggleAutoUsePayload",
    "ToggleAutoUseGroupPayload",
    "RenameServerPayload",
    "HostPortPayload",
    "EmptyPayload",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::FuzzInput input(data, size);
    const char* name = kClasses[input.byte() % (sizeof kClasses / sizeof *kClasses)];
    const std::string text = input.rest();

    auto payload = PayloadFactory::create(name);
    if (!payload)
        std::abort();
    const wxString before = payload->serialize(7);
    if (!payload->deserialize(wxString::FromUTF8(text.data(), text.size()))) {
        // Refused: not a field changed.
        if (payload->serialize(7) != before)
            std::abort();
        return 0;
    }
    const wxString first = payload->serialize(7);
    auto again = PayloadFactory::create(name);
    if (!again->deserialize(first))
        std::abort();
    if (again->serialize(7) != first)
        std::abort();
    return 0;
}
