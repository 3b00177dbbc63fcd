// Hub scripts are untrusted text: any text, evaluated under small limits,
// must end in a value or an error, never in a crash, a hang or unbounded
// memory.
//
// An input is the script's text, or, when it starts with byte 0x01, the
// recipe of a long or deep one: a count, then three pieces `open`, `core`
// and `close`, making open^n core close^n (`(((1)))`, `1+1+1`, `f()()()`,
// `"${"${1}"}"`), the shapes a few bytes cannot spell out.
//
// One engine serves every input: after each, it goes back to what it was
// before the first (Interp::restore), so inputs do not see each other.
// VNX_FUZZ_REAL_BUDGETS=1 runs them under the administration run's default
// budgets instead of the small ones (give libFuzzer a -timeout above ten
// seconds and an -rss_limit_mb above 128 MiB plus the process's own).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "admin/script/Engine.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using namespace vnx::script;

constexpr uint8_t kRecipe = 0x01;
// Largest text a recipe makes: long enough for any chain to outgrow the
// native stack, were it evaluated by recursion.
constexpr size_t kMaxRecipeText = 512u << 10;

struct Harness {
    Engine engine;
    Interp::Baseline baseline;

    Harness() {
        Limits limits;
        const char* real = std::getenv("VNX_FUZZ_REAL_BUDGETS");
        if (real && std::string(real) == "1") {
            // As /Admin/ScriptMax* are by default.
            limits.maxCallDepth = 1000;
            limits.maxSteps = 50'000'000;
            limits.maxDuration = std::chrono::milliseconds(10'000);
            limits.maxMemory = 128u << 20;
        } else {
            // Small enough that an input running into one costs a few
            // milliseconds, not a tenth of a second.
            limits.maxCallDepth = 64;
            limits.maxSteps = 50'000;
            limits.maxDuration = std::chrono::milliseconds(1'000);
            limits.maxMemory = 4u << 20;
        }
        engine.setLimits(limits);
        engine.setOutput([](const std::string&) {});
        baseline = engine.interp().baseline();
    }
};

std::string recipeText(fuzzing::FuzzInput& input) {
    size_t count = input.u16() * 16u;
    const std::string open = input.bytes(input.byte());
    const std::string core = input.bytes(input.u16());
    const std::string close = input.bytes(input.byte());
    const size_t unit = open.size() + close.size();
    if (unit > 0 && count > kMaxRecipeText / unit)
        count = kMaxRecipeText / unit;
    std::string text;
    text.reserve(unit * count + core.size());
    for (size_t i = 0; i < count; ++i)
        text += open;
    text += core;
    for (size_t i = 0; i < count; ++i)
        text += close;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    std::string text;
    if (size > 0 && data[0] == kRecipe) {
        fuzzing::FuzzInput input(data + 1, size - 1);
        text = recipeText(input);
    } else {
        text.assign(reinterpret_cast<const char*>(data), size);
    }
    try {
        harness.engine.eval(text);
    } catch (...) {
        // Every error a script can cause is an answer; only crashes count.
    }
    harness.engine.interp().restore(harness.baseline);
    return 0;
}
