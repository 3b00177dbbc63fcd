#pragma once
// Helpers for the control channel tests. The server's commands run on the
// main thread, and its callers (the IPC client, processRequest) block until
// they have, so every caller runs on a worker thread while the test's main
// thread handles the bus.

#include <gtest/gtest.h>
#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "control/IPCServer.h"
#include "tests/support/BusHarness.h"

namespace control_testing {

using namespace std::chrono_literals;

// Runs fn on a worker while the main thread pumps the bus. When fn never
// ends (a fault), the server is stopped, which releases every waiting
// request, before the worker is joined.
template <class R>
R whilePumping(const std::function<R()>& fn, IPCServer* server = nullptr) {
    R result{};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = fn();
        done = true;
    });
    const bool finished = testing_support::pumpUntil([&] { return done.load(); }, 60s);
    if (!finished && server)
        server->stop();
    worker.join();
    EXPECT_TRUE(finished) << "the worker did not finish in time";
    return result;
}

}  // namespace control_testing
