#pragma once
// One local control command line handed from an IPC thread to the main
// thread, with the access level of the channel it came from. The main thread
// stores the reply in the shared SyncClass (defined by the control channel)
// and signals it; shared ownership keeps the rendezvous alive even when the
// IPC thread has stopped waiting.

#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>

class SyncClass;

class IPCRequestPayload : public wxObject {
public:
    IPCRequestPayload() = default;
    IPCRequestPayload(const IPCRequestPayload& other)
        : wxObject(), sync(other.sync), request(other.request.wc_str()), access(other.access) {}
    IPCRequestPayload& operator=(const IPCRequestPayload& other) {
        if (this != &other) {
            sync = other.sync;
            request = wxString(other.request.wc_str());
            access = other.access;
        }
        return *this;
    }

    std::shared_ptr<SyncClass> sync;
    wxString request;
    int32_t access = 0;
};
