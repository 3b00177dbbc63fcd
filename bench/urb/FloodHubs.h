#pragma once
// Hubs that flood the client beside the bench's device: simulated hubs on
// loopback, each sending the same LZ4-compressed text of a given size again
// and again as fast as the client reads it, and the client's connection to
// each. The texts cost the hubs next to nothing (framed once), so the
// machine's time goes to the client.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Bus.h"
#include "hub/Connection.h"
#include "tests/support/simhub/SimulatedHub.h"

class Application;
class ClientDriver;

namespace urb_bench {

class FloodHubs {
public:
    FloodHubs(Application* app, std::atomic<ClientDriver*>* slot);
    ~FloodHubs();
    FloodHubs(const FloodHubs&) = delete;
    FloodHubs& operator=(const FloodHubs&) = delete;

    // Starts `count` hubs holding their texts back, and connects to each
    // (connection ids from 100 on). Main thread.
    bool start(size_t count, uint32_t textBytes, std::string* error);
    // Every connection logged in.
    bool allLoggedIn() const;
    // How many have ended (the flood's hubs are never to be dropped).
    size_t ended() const;
    // The texts go.
    void release();
    // Texts the client has handled so far (their messages on the bus).
    uint64_t textsHandled() const { return handled_.load(); }
    // Ends the hubs and the connections. Main thread, which it pumps.
    void stop();

private:
    void onText(wxThreadEvent& event);

    Application* app_;
    std::atomic<ClientDriver*>* slot_;
    std::vector<std::unique_ptr<simhub::SimulatedHub>> hubs_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::atomic<uint64_t> handled_{0};
    BusBindings bindings_;
};

}  // namespace urb_bench
