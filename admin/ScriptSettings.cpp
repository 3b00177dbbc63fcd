#include "admin/ScriptSettings.h"

#include "core/Application.h"

namespace {

constexpr long kDefaultMaxCallDepth = 1000;
constexpr long kDefaultMaxSteps = 50'000'000;
constexpr long kDefaultMaxMilliseconds = 10'000;
constexpr long kDefaultMaxMemory = 128L << 20;
constexpr long kDefaultMaxFileSize = 8L << 20;

long positiveSetting(Application* app, const char* key, long defaultValue) {
    const long value = app ? app->configReadLong(key, defaultValue) : defaultValue;
    return value > 0 ? value : defaultValue;
}

}  // namespace

vnx::script::Limits scriptLimits(Application* app) {
    vnx::script::Limits limits;
    const long depth = positiveSetting(app, "/Admin/ScriptMaxCallDepth", kDefaultMaxCallDepth);
    limits.maxCallDepth = depth > 1'000'000 ? 1'000'000u : static_cast<unsigned>(depth);
    limits.maxSteps =
        static_cast<std::uint64_t>(positiveSetting(app, "/Admin/ScriptMaxSteps", kDefaultMaxSteps));
    limits.maxDuration = std::chrono::milliseconds(
        positiveSetting(app, "/Admin/ScriptMaxMilliseconds", kDefaultMaxMilliseconds));
    limits.maxMemory =
        static_cast<std::size_t>(positiveSetting(app, "/Admin/ScriptMaxMemory", kDefaultMaxMemory));
    return limits;
}

std::uint64_t scriptMaxFileSize(Application* app) {
    return static_cast<std::uint64_t>(
        positiveSetting(app, "/Admin/ScriptMaxFileSize", kDefaultMaxFileSize));
}
