#pragma once
// Waiting in tests: always on a condition, never for a time, and with one
// default deadline for every wait of the suite.

#include <chrono>
#include <functional>

namespace testing_support {

using namespace std::chrono_literals;

// Generous: a condition that holds at all holds long before this, even in a
// sanitized build on a busy machine. Only a failing test waits it out.
constexpr std::chrono::milliseconds kDefaultDeadline = 30s;

// Waits until cond() holds or the deadline passes, handling nothing on the
// main thread meanwhile: for what another thread or process changes, and for
// conditions that handling would spoil, such as a producer held back by a
// full bus. Returns whether cond() held.
bool waitUntil(const std::function<bool()>& cond,
               std::chrono::milliseconds deadline = kDefaultDeadline);

}  // namespace testing_support
