#include "core/Bus.h"

#include <memory>

namespace bus_detail {

void logWrongPayload(const wxThreadEvent& event, const char* wanted) {
    wxLogError("Message %s (%d) dropped: its data is not a %s", messageIdName(event.GetId()),
               event.GetId(), wanted);
}

void queueMessage(wxThreadEvent* event) {
    wxEvtHandler* target = wxTheApp;
    if (!target) {
        // No application object (the process is ending): nothing could handle it.
        delete event;
        return;
    }
    wxQueueEvent(target, event);
}

}  // namespace bus_detail

void postMessage(int id) { bus_detail::queueMessage(new wxThreadEvent(wxEVT_THREAD, id)); }

void postMessageInt(int id, int value) {
    auto* event = new wxThreadEvent(wxEVT_THREAD, id);
    event->SetInt(value);
    bus_detail::queueMessage(event);
}

void postMessageString(int id, const wxString& value) {
    auto* event = new wxThreadEvent(wxEVT_THREAD, id);
    // wxThreadEvent's copy makes its own string; set a deep copy here as well so
    // the caller's string is never shared with the main thread.
    event->SetString(wxString(value.wc_str()));
    bus_detail::queueMessage(event);
}

namespace {
// Functor handlers need an identity for Unbind; each gets a small object.
struct FunctorHandler : wxEvtHandler {
    std::function<void(wxThreadEvent&)> fn;
    void onMessage(wxThreadEvent& event) { fn(event); }
};
}  // namespace

void BusBindings::bind(int id, std::function<void(wxThreadEvent&)> handler) {
    auto holder = std::make_shared<FunctorHandler>();
    holder->fn = std::move(handler);
    wxEvtHandler* target = wxTheApp;
    target->Bind(wxEVT_THREAD, &FunctorHandler::onMessage, holder.get(), id);
    unbinders_.push_back([target, holder, id] {
        target->Unbind(wxEVT_THREAD, &FunctorHandler::onMessage, holder.get(), id);
    });
}

void BusBindings::unbindAll() {
    // Unbind in reverse order of binding.
    for (auto it = unbinders_.rbegin(); it != unbinders_.rend(); ++it) (*it)();
    unbinders_.clear();
}
