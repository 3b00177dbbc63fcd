#include "core/ProcessHubLineLimiter.h"

#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <utility>

#include "core/CallbackTimer.h"
#include "core/LogHubLine.h"

namespace {

using namespace std::chrono_literals;

// How often the timer looks for ended periods, as a part of the period: a
// count line comes at most this much of a period late.
constexpr int kChecksPerPeriod = 12;
// The shortest time between two looks, for the short periods of tests.
constexpr auto kShortestCheck = 10ms;
// The longest period the test seam takes (a day).
constexpr long long kLongestPeriodMs = 24LL * 60 * 60 * 1000;

std::chrono::milliseconds configuredPeriod() {
    const char* text = std::getenv(ProcessHubLineLimiter::kPeriodVariable);
    if (!text || !*text)
        return HubLineLimiter::kPeriod;
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    if (*end != '\0' || ms <= 0 || ms > kLongestPeriodMs)
        return HubLineLimiter::kPeriod;
    return std::chrono::milliseconds(ms);
}

}  // namespace

const char* const ProcessHubLineLimiter::kPeriodVariable = "VNX_HUB_LINE_PERIOD_MS";

ProcessHubLineLimiter::ProcessHubLineLimiter() : limiter_(configuredPeriod()) {}

ProcessHubLineLimiter::~ProcessHubLineLimiter() {
    stop();
}

void ProcessHubLineLimiter::start() {
    if (started_)
        return;
    started_ = true;
    setHubLineLimiter(&limiter_);
    timer_ = std::make_unique<CallbackTimer>([this] { limiter_.writeCounts(false); });
    const auto every =
        std::max<std::chrono::milliseconds>(limiter_.period() / kChecksPerPeriod, kShortestCheck);
    timer_->Start(static_cast<int>(every.count()));
}

void ProcessHubLineLimiter::stop() {
    if (!started_)
        return;
    started_ = false;
    timer_.reset();
    if (hubLineLimiter() == &limiter_)
        setHubLineLimiter(nullptr);
    limiter_.writeCounts(true);
}
