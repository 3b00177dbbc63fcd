// vnx-script: runs script files in order in one engine, for the script tests
// and for trying scripts by hand. Adds exit(), throws_exception(),
// get_eval_error() and now() to the engine; exits 0 only when every file ran
// without an uncaught error.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "admin/script/Engine.h"

namespace {

using vnx::script::Engine;
using vnx::script::EvalError;
using vnx::script::ThrownValue;
using vnx::script::Value;

struct ExitRequest {
    int status;
};

void addRunnerFunctions(Engine& engine) {
    engine.add("exit", [](int status) -> void { throw ExitRequest{status}; });
    engine.add("throws_exception", [&engine](const Value& f) {
        try {
            engine.interp().callBack(f, {}, "f");
        } catch (const ExitRequest&) {
            throw;
        } catch (const vnx::script::LimitError&) {
            throw;  // a limit ends the run, whatever the script asked
        } catch (...) {
            return true;
        }
        return false;
    });
    engine.add("get_eval_error", [&engine](const Value& f) {
        try {
            engine.interp().callBack(f, {}, "f");
        } catch (const EvalError& e) {
            return engine.interp().evalErrorValue(e);
        }
        return Value::voidValue();
    });
    engine.add("now", []() {
        const auto t = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration<double>(t).count();
    });
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

int usage() {
    std::cerr
        << "usage: vnx-script [--max-steps N] [--max-depth N] [--max-ms N] [--max-memory BYTES] "
           "file...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The engine lasts as long as the process: releasing every value of a
    // large script one at a time on the way out is work no one sees (the
    // system takes the memory back at once). A static pointer keeps it
    // reachable, so leak checkers do not count it as lost.
    static Engine* const kept = new Engine;
    Engine& engine = *kept;
    vnx::script::Limits limits = engine.limits();
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--max-steps" || arg == "--max-depth" || arg == "--max-ms" ||
             arg == "--max-memory") &&
            i + 1 < argc) {
            const unsigned long long n = std::strtoull(argv[++i], nullptr, 10);
            if (arg == "--max-steps")
                limits.maxSteps = n;
            if (arg == "--max-depth")
                limits.maxCallDepth = static_cast<unsigned>(n);
            if (arg == "--max-ms")
                limits.maxDuration = std::chrono::milliseconds(n);
            if (arg == "--max-memory")
                limits.maxMemory = static_cast<std::size_t>(n);
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty())
        return usage();
    engine.setLimits(limits);
    addRunnerFunctions(engine);

    int status = 0;
    for (const std::string& path : files) {
        std::string text;
        if (!readFile(path, text)) {
            std::cerr << path << ": cannot read the file\n";
            status = 1;
            continue;
        }
        try {
            engine.eval(text, path);
        } catch (const ExitRequest& e) {
            return e.status;
        } catch (const EvalError& e) {
            std::cerr << e.prettyPrint();
            status = 1;
        } catch (const ThrownValue& t) {
            std::cerr << path << ": uncaught script exception: " << engine.describe(t.value())
                      << "\n";
            status = 1;
        } catch (const std::exception& e) {
            std::cerr << path << ": uncaught exception: " << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}
