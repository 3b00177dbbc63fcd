// Functions as values: introspection, bind, call, call_exists, and the
// listings of the engine's functions and objects.
#include <stdexcept>

#include "admin/script/LibSupport.h"

namespace vnx::script {

namespace {

const FunctionPtr& fnOf(const Value& v) {
    return v.get<FunctionPtr>();
}

}  // namespace

void installReflectionLibrary(Lib& lib) {
    // Reports the arity the function value gives; bind below treats a negative arity as accepting
    // any count.
    lib.add("get_arity", {lib.fn},
            [](Interp&, const Args& a) { return fresh(Value::num(fnOf(a[0])->arity())); });
    // Each contained function is wrapped as its own function value in a new vector.
    lib.add("get_contained_functions", {lib.fn}, [](Interp&, const Args& a) {
        VectorData out;
        for (const FunctionPtr& f : fnOf(a[0])->contained())
            out.push_back(Value::function(f));
        return freshOf(std::move(out));
    });
    lib.add("has_guard", {lib.fn},
            [](Interp&, const Args& a) { return Value::boolean(fnOf(a[0])->hasGuard()); });
    lib.add("get_guard", {lib.fn}, [](Interp&, const Args& a) {
        // A function without a guard yields an empty handle here, which is turned into a
        // runtime_error.
        FunctionPtr g = fnOf(a[0])->guardFunction();
        if (!g)
            throw std::runtime_error("Function does not have a guard");
        return Value::function(std::move(g));
    });
    lib.add("get_param_types", {lib.fn}, [](Interp& in, const Args& a) {
        VectorData out;
        // Each parameter type becomes its own Type_Info, in signature order.
        for (const TypeDesc* t : fnOf(a[0])->signature(in))
            out.push_back(freshOf(TypeInfoData{t}));
        return freshOf(std::move(out));
    });
    lib.add("get_annotation", {lib.fn},
            [](Interp&, const Args& a) { return freshOf(fnOf(a[0])->annotation()); });
    lib.add("call", {lib.fn, lib.vec}, [](Interp& in, const Args& a) {
        // The vector's elements become the call's arguments.
        return in.callBack(a[0], a[1].get<VectorData>(), "call");
    });
    // Compares the FunctionPtr handles, not what the functions do; a function equals itself, and
    // two separately made functions need not be equal.
    lib.add("==", {lib.fn, lib.fn},
            [](Interp&, const Args& a) { return Value::boolean(fnOf(a[0]) == fnOf(a[1])); });
    lib.add("!=", {lib.fn, lib.fn},
            [](Interp&, const Args& a) { return Value::boolean(fnOf(a[0]) != fnOf(a[1])); });
    // The first argument must be a function; every other argument is bound to it in order.
    lib.variadic("bind", [](Interp&, const Args& a) {
        if (a.empty() || !a[0].is<FunctionPtr>())
            throw BadCast{};
        Args bound(a.begin() + 1, a.end());
        const int arity = fnOf(a[0])->arity();
        // With a non-negative arity, exactly that many values must be bound. Example: for arity 2,
        // bind(f, 1, 2) succeeds and bind(f, 1) throws ArityMismatch. A negative arity skips the
        // check.
        if (arity >= 0 && static_cast<std::size_t>(arity) != bound.size())
            throw ArityMismatch{};
        return Value::function(std::make_shared<BoundFunction>(fnOf(a[0]), std::move(bound)));
    });
    lib.variadic("call_exists", [](Interp& in, const Args& a) {
        if (a.empty())
            throw ArityMismatch{};
        // Only checks whether a call with the remaining arguments would resolve; nothing is
        // called. With no arguments at all it throws ArityMismatch.
        return Value::boolean(in.isCallable(a[0], Args(a.begin() + 1, a.end())));
    });
    lib.add("function_exists", {lib.str}, [](Interp& in, const Args& a) {
        return Value::boolean(in.findFunctions(str(a[0])) != nullptr);
    });
    lib.add("get_functions", {}, [](Interp& in, const Args&) {
        MapData out;
        // Work is charged for every entry, including names skipped for having no overloads.
        for (const auto& [id, set] : in.functions) {
            in.work(Interp::kElementWork);
            if (!set.fns.empty())
                out[in.names.text(id)] = set.value;
        }
        return freshOf(std::move(out));
    });
    lib.add("get_objects", {}, [](Interp& in, const Args&) {
        MapData out;
        // Globals go in first and visible stack variables after them, so a local with the same
        // name as a global replaces it in the result. Only the globals loop charges work.
        for (const auto& [id, v] : in.globals) {
            in.work(Interp::kElementWork);
            out[in.names.text(id)] = v;
        }
        in.stack.forEachVisible([&](NameId id, const Value& v) { out[in.names.text(id)] = v; });
        return freshOf(std::move(out));
    });
    lib.add("dump_object", {lib.any}, [](Interp& in, const Args& a) {
        in.output("Object: " + in.typeName(a[0]) + "\n");
        return Value::voidValue();
    });
    lib.add("dump_system", {}, [](Interp& in, const Args&) {
        // A std::map sorts the names before printing, and names with a count of zero are left out.
        // Example: a name with two overloads prints as its name followed by " (2)".
        std::map<std::string, std::size_t> listing;
        for (const auto& [id, set] : in.functions) {
            in.work(Interp::kElementWork);
            listing[in.names.text(id)] = set.fns.size();
        }
        std::string text = "Registered Functions:\n";
        for (const auto& [name, count] : listing) {
            if (count)
                text += name + " (" + std::to_string(count) + ")\n";
        }
        in.output(text);
        return Value::voidValue();
    });
}

}  // namespace vnx::script
