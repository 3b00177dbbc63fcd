// Runs a test body on a thread with a small stack: input deep enough to
// overflow it shows at a tenth of the size (and time) that the main
// thread's eight megabytes need. The engine's stack guard measures the stack
// of the thread it runs on.
#pragma once

#include <cstddef>
#include <functional>

namespace scripttest {

constexpr std::size_t kSmallStack = std::size_t{1} << 20;

// Returns when body has run; an exception it throws is rethrown here.
void onSmallStack(const std::function<void()>& body, std::size_t stackBytes = kSmallStack);

}  // namespace scripttest
