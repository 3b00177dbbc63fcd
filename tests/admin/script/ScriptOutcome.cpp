/*
 * Turns one script evaluation into a single string that test tables can compare, with a separate
 * form for a value, an interpreter error, a script throw and a C++ exception. The one-argument
 * form evaluates in a new engine whose output is discarded, so no state is carried over between
 * calls.
 */
#include "ScriptOutcome.h"

namespace scripttest {

using namespace vnx::script;

std::string outcome(Engine& engine, const std::string& code) {
    try {
        const Value v = engine.eval(code);
        const std::string type = engine.typeName(v);
        // An unassigned variable has an empty type name, so it reads "undefined"; a void result
        // reads "void".
        if (v.isVoid() || v.isUndefined())
            return type.empty() ? "undefined" : type;
        return type + " " + engine.describe(v);
    } catch (const EvalError& e) {
        return std::string("error ") + e.what();
    } catch (const ThrownValue& t) {
        return "thrown " + engine.describe(t.value());
    } catch (const std::exception& e) {
        return std::string("exception ") + e.what();
    }
}

std::string outcome(const std::string& code) {
    Engine engine;
    engine.setOutput([](const std::string&) {});
    return outcome(engine, code);
}

}  // namespace scripttest
