/*
 * Starts simulated hubs on loopback and gives each one a client Connection with an id counting up
 * from 100. Start, release and stop all run on the main thread. pumpFor drives the wx event loop
 * there, so connection states can change while start waits for the logins and stop waits for the
 * connections to end. A bus binding counts each text message the client posts, and textsHandled
 * reads that count from any thread.
 */
#include "bench/urb/FloodHubs.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <chrono>

#include "core/MessageIds.h"
#include "hub/TCPTransport.h"
#include "tests/support/simhub/SimCertificate.h"

namespace urb_bench {

namespace {

constexpr uint16_t FIRST_ID = 100;
// More texts than any run takes in.
constexpr size_t TEXTS_PER_HUB = 1000000;

// Checks the condition before the clock, so a condition that turns true at the deadline still
// counts as met. Each round handles queued messages, then dispatches wx events for up to 5 ms.
// Returns false once the bound has passed.
bool pumpFor(const std::function<bool()>& condition, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        handleQueuedMessages();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->DispatchTimeout(5);
    }
    return true;
}

}  // namespace

FloodHubs::FloodHubs(Application* app, std::atomic<ClientDriver*>* slot) : app_(app), slot_(slot) {
    bindings_.bind(EVT_DISPLAY_SINGLE_MESSAGE_BOX, [this](wxThreadEvent& event) { onText(event); });
}

FloodHubs::~FloodHubs() {
    stop();
}

// Skip lets the event go on to any other handler after it has been counted.
void FloodHubs::onText(wxThreadEvent& event) {
    ++handled_;
    event.Skip();
}

bool FloodHubs::start(size_t count, uint32_t textBytes, std::string* error) {
    // Static, so a single certificate and key is made and shared by every hub of every start call.
    static const simhub::SimCertificate certificate = simhub::makeSimCertificate(2048, "Flood");
    for (size_t i = 0; i < count; ++i) {
        simhub::SimHubOptions options;
        options.certificatePem = certificate.certificatePem;
        options.keyPem = certificate.keyPem;
        options.serial = "FLOOD-" + std::to_string(i + 1);
        options.name = "Flood " + std::to_string(i + 1);
        options.serverMessages = {TEXTS_PER_HUB, textBytes, true};
        options.holdStream = true;
        options.keepReceived = false;
        auto hub = simhub::SimulatedHub::start(options, error);
        // Returns with the hubs and connections made so far still in the vectors. stop, or the
        // destructor, ends them.
        if (!hub)
            return false;
        connections_.push_back(std::make_unique<Connection>(
            std::make_unique<TCPTransport>(-1, app_, "127.0.0.1", hub->port(), true), app_,
            static_cast<uint16_t>(FIRST_ID + i), slot_, nullptr));
        hubs_.push_back(std::move(hub));
    }
    // Waits until getState() is 1 for every connection, or until 60 s have passed.
    if (!pumpFor([this] { return allLoggedIn(); }, std::chrono::seconds(60))) {
        *error = "the flooding hubs did not all log in within 60 s";
        return false;
    }
    return true;
}

bool FloodHubs::allLoggedIn() const {
    for (const auto& connection : connections_) {
        if (connection->getState() != 1)
            return false;
    }
    return true;
}

size_t FloodHubs::ended() const {
    size_t n = 0;
    for (const auto& connection : connections_)
        n += connection->getState() == 5 ? 1 : 0;
    return n;
}

void FloodHubs::release() {
    for (const auto& hub : hubs_)
        hub->releaseStream();
}

// The hubs are stopped before the close is posted for each connection. The pump then waits until
// every connection's state is 5. Connections are cleared before the hubs. After one call the
// vectors are empty, so a second call (from the destructor) finds ended() == 0 == size() at once
// and returns.
void FloodHubs::stop() {
    for (const auto& hub : hubs_)
        hub->stop();
    for (const auto& connection : connections_)
        postMessageInt(EVT_CLOSE_CONNECTION, connection->connectionId);
    pumpFor([this] { return ended() == connections_.size(); }, std::chrono::seconds(60));
    connections_.clear();
    hubs_.clear();
}

}  // namespace urb_bench
