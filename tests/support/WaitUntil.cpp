#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <thread>

namespace testing_support {

bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // Looks again soon, then less often: a condition that reads a file or
    // asks another process costs more than one that reads memory.
    std::chrono::milliseconds pause = 1ms;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end)
            return cond();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace testing_support
