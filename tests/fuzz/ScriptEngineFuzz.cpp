// Hub scripts are untrusted text: any text, evaluated under small limits,
// must end in a value or an error, never in a crash, a hang or unbounded
// memory.

#include <cstddef>
#include <cstdint>
#include <string>

#include "admin/script/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vnx::script;
    Limits limits;
    limits.maxCallDepth = 64;
    limits.maxSteps = 200'000;
    limits.maxMemory = 8u << 20;
    Engine engine;
    engine.setLimits(limits);
    engine.setOutput([](const std::string&) {});
    try {
        engine.eval(std::string(reinterpret_cast<const char*>(data), size));
    } catch (...) {
        // Every error a script can cause is an answer; only crashes count.
    }
    return 0;
}
