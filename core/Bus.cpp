#include "core/Bus.h"

#include <wx/evtloop.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "core/BusQueue.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"

namespace {

using Clock = std::chrono::steady_clock;

// The bound of the queue: producers that a peer drives wait beyond it. The
// window shows a record in a fraction of a millisecond, so what waits at the
// bound is shown well within a second, and a thousand records hold a few
// hundred kilobytes.
constexpr size_t kBusCapacity = 1024;
// ... and its bound in bytes (the sum of the messages' charges, Bus.h): room
// for two of the largest payloads a hub sends (an administration package of
// /Admin/PackageMaxSize, 8 MiB by default), or for about a thousand texts cut
// to what a box shows (core/TextCut.h).
constexpr size_t kBusByteCapacity = 16 * 1024 * 1024;
// One spell of handling; then the toolkit's own work, when it has some,
// comes first.
constexpr auto kSpell = std::chrono::milliseconds(20);
// Producers that had to wait are logged at most this often.
constexpr auto kPressureLogInterval = std::chrono::seconds(60);

// Input or drawing of the window waiting. The console loop has nothing
// that needs a turn: there the bus goes on at once.
bool toolkitHasWork() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    return wxTheApp && wxTheApp->IsGUI() && loop && loop->Pending();
}

// Takes the queue's messages to the application object on the main thread.
// A wake-up event of its own (queued when the queue stops being idle) starts
// a spell; what a spell leaves goes on at once when the toolkit has nothing
// waiting, else in the toolkit's idle time.
class BusPump : public wxEvtHandler {
public:
    BusPump() : queue(kBusCapacity, kBusByteCapacity) {
        Bind(wxEVT_THREAD, &BusPump::onWake, this);
    }

    void post(wxThreadEvent* message, size_t bytes, const BusRecordKey* key) {
        std::unique_ptr<wxThreadEvent> owned(message);
        // The process is ending: nothing could handle it. The message goes
        // now, and its payload with everything the payload owns (a hub's
        // transport handed over, HandedOver.h).
        if (!wxTheApp)
            return;
        const std::optional<BusRecordKey> record =
            key ? std::optional<BusRecordKey>(*key) : std::nullopt;
        if (queue.push(std::move(owned), record, bytes))
            wake();
    }

    void handleAll() {
        while (handleOne()) {
        }
    }

    void notePressure() {
        const int64_t now = Clock::now().time_since_epoch().count();
        int64_t last = lastPressureLog.load();
        const int64_t interval =
            std::chrono::duration_cast<Clock::duration>(kPressureLogInterval).count();
        if (last != 0 && now - last < interval)
            return;
        if (!lastPressureLog.compare_exchange_strong(last, now))
            return;
        wxLogMessage(
            "Hubs send more than the client handles at the moment: their messages are read "
            "more slowly until it catches up");
    }

    BusQueue queue;

private:
    void wake() { wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD)); }

    // False when the queue was empty.
    bool handleOne() {
        std::unique_ptr<wxThreadEvent> message = queue.pop();
        if (!message)
            return false;
        // Handled or not, the message goes here with what it carries.
        if (wxEvtHandler* app = wxTheApp)
            app->ProcessEvent(*message);
        return true;
    }

    // True when the queue is empty.
    bool handleSpell() {
        // A handler may run a modal loop (a message box): the messages
        // behind it then go on in that loop's idle time.
        wantIdle();
        const Clock::time_point end = Clock::now() + kSpell;
        do {
            if (!handleOne()) {
                idleWanted = false;
                return true;
            }
        } while (Clock::now() < end);
        return false;
    }

    void wantIdle() {
        idleWanted = true;
        if (idleApp != wxTheApp) {
            idleApp = wxTheApp;
            idleApp->Bind(wxEVT_IDLE, &BusPump::onIdle, this);
        }
        wxWakeUpIdle();
    }

    void onWake(wxThreadEvent&) {
        if (handleSpell())
            return;
        // What is left goes on at once unless the toolkit has work waiting;
        // then it goes on in the toolkit's idle time, after that work.
        if (toolkitHasWork())
            wxWakeUpIdle();
        else
            wake();
    }

    void onIdle(wxIdleEvent& event) {
        event.Skip();
        if (!idleWanted)
            return;
        // A yield that lets only some kinds of event through holds messages
        // back as it holds back the toolkit's own queued events.
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop && loop->IsYielding() && !loop->IsEventAllowedInsideYield(wxEVT_CATEGORY_THREAD))
            return;
        // The spell runs from the pump's own wake-up event, never from here:
        // the toolkit calls this while it walks the application object's
        // handlers, and a message's handler may change that list (a hub
        // connection that ends unbinds its own) and run a modal loop whose
        // dispatching compacts it; the walk would then go on past its end.
        idleWanted = false;
        wake();
    }

    // Main thread only.
    bool idleWanted = false;
    wxEvtHandler* idleApp = nullptr;
    std::atomic<int64_t> lastPressureLog{0};
};

// Made on first use and kept for the life of the process: messages may be
// posted until the very end.
BusPump& pump() {
    static BusPump* const instance = new BusPump;
    return *instance;
}

}  // namespace

namespace bus_detail {

void logWrongPayload(const wxThreadEvent& event, const char* wanted) {
    wxLogError("Message %s (%d) dropped: its data is not a %s", messageIdName(event.GetId()),
               event.GetId(), wanted);
}

void queueMessage(wxThreadEvent* event, size_t bytes, const BusRecordKey* key) {
    pump().post(event, bytes, key);
}

void queueMessage(wxThreadEvent* event, const BusRecordKey* key) {
    pump().post(event, kMessageCharge, key);
}

bool recordKeyOf(int id, const ConnectionEvent& record, BusRecordKey* key) {
    if (id != EVT_CONNECTION_CHANGED)
        return false;
    *key = BusRecordKey{id, record.connectionId, 0, record.state};
    return true;
}

bool recordKeyOf(int id, const DeviceEvent& record, BusRecordKey* key) {
    if (id != EVT_DEVICE_CHANGED)
        return false;
    *key = BusRecordKey{id, record.connectionId, record.address, record.state};
    return true;
}

bool recordKeyOf(int id, const GroupEvent& record, BusRecordKey* key) {
    if (id != EVT_GROUP_CHANGED)
        return false;
    *key = BusRecordKey{id, record.connectionId, record.group, record.state};
    return true;
}

}  // namespace bus_detail

void postMessage(int id) {
    bus_detail::queueMessage(new wxThreadEvent(wxEVT_THREAD, id));
}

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
    bus_detail::queueMessage(event, bus_detail::kMessageCharge + value.length() * sizeof(wxChar),
                             nullptr);
}

void waitForBusRoom(const std::function<bool()>& stop) {
    if (pump().queue.waitForRoom(stop))
        pump().notePressure();
}

BusRoom::BusRoom(const std::function<bool()>& stop, size_t bytes) : bytes_(bytes) {
    if (pump().queue.waitForRoom(stop, bytes_))
        pump().notePressure();
}

BusRoom::~BusRoom() {
    pump().queue.releaseReserved(bytes_);
}

void wakeBusWaiters() {
    pump().queue.wakeWaiters();
}

const BusQueue& busQueue() {
    return pump().queue;
}

void handleQueuedMessages() {
    pump().handleAll();
}

bool hasQueuedMessages() {
    return !pump().queue.empty();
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
    for (auto it = unbinders_.rbegin(); it != unbinders_.rend(); ++it)
        (*it)();
    unbinders_.clear();
}
