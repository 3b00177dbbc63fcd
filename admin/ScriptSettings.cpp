/*
 * Turns the administration settings into the script engine's limits and the package and layout
 * bounds, each read through positiveSetting so that a zero or negative value gives that setting's
 * own fallback.
 */
#include "admin/ScriptSettings.h"

#include "core/Application.h"
#include "core/ConfigKeys.h"

namespace {

long positiveSetting(Application* app, const Setting<long>& setting) {
    const long value = readSetting(app, setting);
    // A value of zero or less, such as -5, returns setting.fallback instead.
    return value > 0 ? value : setting.fallback;
}

}  // namespace

vnx::script::Limits scriptLimits(Application* app) {
    vnx::script::Limits limits;
    const long depth = positiveSetting(app, config::kScriptMaxCallDepth);
    // The depth is capped before the cast to unsigned, so a setting of 5'000'000 gives 1'000'000
    // and no value beyond unsigned's range reaches the cast.
    limits.maxCallDepth = depth > 1'000'000 ? 1'000'000u : static_cast<unsigned>(depth);
    limits.maxSteps = static_cast<std::uint64_t>(positiveSetting(app, config::kScriptMaxSteps));
    limits.maxDuration =
        std::chrono::milliseconds(positiveSetting(app, config::kScriptMaxMilliseconds));
    limits.maxMemory = static_cast<std::size_t>(positiveSetting(app, config::kScriptMaxMemory));
    return limits;
}

std::uint64_t scriptMaxFileSize(Application* app) {
    return static_cast<std::uint64_t>(positiveSetting(app, config::kScriptMaxFileSize));
}

std::uint64_t packageMaxSize(Application* app) {
    return static_cast<std::uint64_t>(positiveSetting(app, config::kPackageMaxSize));
}

LayoutBounds layoutBounds(Application* app) {
    LayoutBounds bounds;
    bounds.maxDepth = static_cast<std::size_t>(positiveSetting(app, config::kLayoutMaxDepth));
    bounds.maxControls = static_cast<std::size_t>(positiveSetting(app, config::kLayoutMaxControls));
    return bounds;
}
