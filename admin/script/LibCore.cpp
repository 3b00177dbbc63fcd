// Output, eval, exceptions and globals.
#include <stdexcept>

#include "admin/script/LibSupport.h"

namespace vnx::script {

// Builds the parameter specs once so every installer can reuse them. `any` and `num` come from
// their own factories, and the rest match one exact interpreter type. Each `*Mut` member differs
// from its plain partner only by passing true as the second argument to `ParamSpec::exact`.
Lib::Lib(Interp& interp)
    : in(interp),
      any(ParamSpec::any()),
      num(ParamSpec::number()),
      str(ParamSpec::exact(interp.types.stringType())),
      strMut(ParamSpec::exact(interp.types.stringType(), true)),
      vec(ParamSpec::exact(interp.types.vectorType())),
      vecMut(ParamSpec::exact(interp.types.vectorType(), true)),
      map(ParamSpec::exact(interp.types.mapType())),
      mapMut(ParamSpec::exact(interp.types.mapType(), true)),
      boolean(ParamSpec::exact(interp.types.boolType())),
      fn(ParamSpec::exact(interp.types.functionType())),
      dyn(ParamSpec::exact(interp.types.dynamicType())),
      typeInfo(ParamSpec::exact(interp.types.typeInfoType())) {}

namespace {

// The descriptions the language's own library carries for these functions
// (the comment line above each definition, as get_annotation() shows it).
const char* builtinAnnotation(const std::string& name) {
    // Only names listed here get an annotation. Every text starts with "# " and ends with a
    // newline, and `insert_at` spans two comment lines.
    static const std::pair<const char*, const char*> kAnnotations[] = {
        {"puts", "# Prints to console with no carriage return\n"},
        {"print", "# Prints to console with carriage return\n"},
        {"max", "# Returns the maximum value of two numbers\n"},
        {"min", "# Returns the minimum value of two numbers\n"},
        {"odd", "# Returns true if the value is odd\n"},
        {"even", "# Returns true if the value is even\n"},
        {"insert_at",
         "# Inserts the third value at the position of the second value into the container "
         "of the first\n# while making a clone. \n"},
        {"reverse", "# Returns the reverse of the given container\n"},
        {"for_each", "# Performs the second value function over the container first value\n"},
        {"foldl",
         "# Performs the second value function over the container first value. Starts with "
         "initial and continues with each element.\n"},
        {"sum", "# Returns the sum of the elements of the given value\n"},
        {"product", "# Returns the product of the elements of the given value\n"},
        {"concat",
         "# Returns a new container with the elements of the first value concatenated with "
         "the elements of the second value\n"},
        {"reduce",
         "# Applies the second value function to the container. Starts with the first two "
         "elements. Expects at least 2 elements.\n"},
        {"join",
         "# Returns a string of the elements in container delimited by the second value "
         "string\n"},
        {"collate",
         "# Returns a new Vector with the first value to the second value as its "
         "elements\n"},
        {"zip", "# Returns a new Vector which joins matching elements of the first and second\n"},
    };
    // Linear scan by name, and the first entry whose name matches wins.
    for (const auto& [fn, text] : kAnnotations) {
        if (name == fn)
            return text;
    }
    // No entry for this name, so `add()` leaves the function's annotation unset.
    return nullptr;
}

}  // namespace

// Wraps `impl` in a fixed-arity native function, attaches the table annotation and any bool return
// type, then hands it to the interpreter. The lookups go by name only, so every overload
// registered under a listed name gets the same treatment. For example, the numeric "<" from the
// number library and the bool "==" both end up with a bool return type.
void Lib::add(const std::string& name, std::vector<ParamSpec> params, NativeFunction::Impl impl) {
    auto f = std::make_shared<NativeFunction>(std::move(params), std::move(impl));
    if (const char* text = builtinAnnotation(name))
        f->setAnnotation(text);
    // Comparisons and logical negation always yield bool; get_param_types
    // shows it (the other library functions show "Object").
    static const char* const kBoolResults[] = {"==", "!=", "<", ">", "<=", ">=", "!"};
    for (const char* op : kBoolResults) {
        if (name == op)
            f->setReturnType(in.types.boolType());
    }
    // The interpreter receives the shared pointer last, after annotation and return type are set.
    in.addFunction(name, std::move(f));
}

// Unlike `add()`, variadic functions get an empty parameter list with -1 as the third argument,
// and never get an annotation or a bool return type.
void Lib::variadic(const std::string& name, NativeFunction::Impl impl) {
    in.addFunction(name,
                   std::make_shared<NativeFunction>(std::vector<ParamSpec>{}, std::move(impl), -1));
}

namespace {

// Strings are returned as they are, without dispatch. Any other value goes through the
// script-level `to_string`, so `print(5)` uses the number overload. A `to_string` that returns a
// non-string yields "" rather than an error.
std::string methodToString(Interp& in, const Value& v) {
    if (v.is<std::string>())
        return v.get<std::string>();
    const Value s = in.callMethod(in.names.intern("to_string"), "to_string", {v}, true);
    return s.is<std::string>() ? s.get<std::string>() : std::string();
}

// eval_error values carry `ExceptionData` whose `evalError` pointer may be empty. In that case
// `BadCast` is thrown, the same failure as a wrong-type `get`.
const EvalError& evalErrorOf(const Value& v) {
    const auto& data = v.get<ExceptionData>();
    if (!data.evalError)
        throw BadCast{};
    return *data.evalError;
}

}  // namespace

void installCoreLibrary(Lib& lib) {
    Interp& in = lib.in;
    // `print` and `puts` differ only in the trailing newline. Both accept any value and convert it
    // through `methodToString`.
    lib.add("print", {lib.any}, [](Interp& in, const Args& a) {
        in.output(methodToString(in, a[0]) + "\n");
        return Value::voidValue();
    });
    lib.add("puts", {lib.any}, [](Interp& in, const Args& a) {
        in.output(methodToString(in, a[0]));
        return Value::voidValue();
    });
    // These accept only strings and write them directly, with no `to_string` dispatch.
    lib.add("print_string", {lib.str}, [](Interp& in, const Args& a) {
        in.output(str(a[0]));
        return Value::voidValue();
    });
    lib.add("println_string", {lib.str}, [](Interp& in, const Args& a) {
        in.output(str(a[0]) + "\n");
        return Value::voidValue();
    });

    // Runs the text as a script under the file name "__EVAL__" and returns its result.
    lib.add("eval", {lib.str}, [](Interp& in, const Args& a) {
        try {
            return in.evalText(str(a[0]), "__EVAL__");
        } catch (const LimitError&) {
            throw;
        } catch (const EvalError& e) {
            // Any other evaluation error is turned into a script value and thrown as
            // `ThrownValue`, so script code can catch it like a user throw.
            throw ThrownValue(in.evalErrorValue(e));
        }
    });
    // The explicit `-> Value` lets the lambda fit the native signature even though it never
    // returns.
    lib.add("throw", {lib.any}, [](Interp&, const Args& a) -> Value { throw ThrownValue(a[0]); });

    // These types are looked up by name at install time, so "exception" and "eval_error" must
    // already be registered when this runs.
    const ParamSpec exception = lib.of(in.types.find("exception"));
    const ParamSpec evalError = lib.of(in.types.find("eval_error"));
    // Builds an exception value but does not raise it; the script must pass it to `throw`.
    lib.add("runtime_error", {lib.str}, [](Interp& in, const Args& a) {
        return in.exceptionValue("runtime_error", str(a[0]));
    });
    lib.add("what", {exception}, [](Interp&, const Args& a) {
        return freshOf(std::string(a[0].get<ExceptionData>().what));
    });
    lib.add("reason", {evalError}, [](Interp&, const Args& a) {
        // `reason`, `pretty_print` and `filename` all go through `evalErrorOf`, so a plain
        // exception passed as eval_error fails with `BadCast`.
        return freshOf(std::string(evalErrorOf(a[0]).reason()));
    });
    lib.add("pretty_print", {evalError},
            [](Interp&, const Args& a) { return freshOf(evalErrorOf(a[0]).prettyPrint()); });
    lib.add("filename", {evalError}, [](Interp&, const Args& a) {
        return freshOf(std::string(evalErrorOf(a[0]).fileName()));
    });

    // Arguments are (value, name). The name is interned before the check, so even a failing call
    // leaves it in the name table.
    lib.add("add_global", {lib.any, lib.str}, [](Interp& in, const Args& a) {
        const NameId id = in.names.intern(str(a[1]));
        if (in.globals.count(id)) {
            throw std::runtime_error("Name already exists in current context " + str(a[1]));
        }
        in.globals[id] = a[0];
        return Value::voidValue();
    });
    // Shares `add_global`'s duplicate check, but stores a clone through `constant()`. Later
    // changes to the original value therefore do not reach the constant.
    lib.add("add_global_const", {lib.any, lib.str}, [](Interp& in, const Args& a) {
        const NameId id = in.names.intern(str(a[1]));
        if (in.globals.count(id)) {
            throw std::runtime_error("Name already exists in current context " + str(a[1]));
        }
        in.constant(str(a[1]), cloneValue(a[0]));
        return Value::voidValue();
    });
    // No existence check, so this creates or overwrites the global. It stores the argument itself,
    // not a clone.
    lib.add("set_global", {lib.any, lib.str}, [](Interp& in, const Args& a) {
        in.globals[in.names.intern(str(a[1]))] = a[0];
        return Value::voidValue();
    });
}

// Installs every library into one shared `Lib`. Core goes first, so the later installers already
// have its specs and functions.
void installLibrary(Interp& in) {
    Lib lib(in);
    installCoreLibrary(lib);
    installAstLibrary(lib);  // before the type library makes the *_type constants
    installTypeLibrary(lib);
    installReflectionLibrary(lib);
    installNumberLibrary(lib);
    installStringLibrary(lib);
    installContainerLibrary(lib);
    installRangeLibrary(lib);
    installFunctionalLibrary(lib);
    installObjectLibrary(lib);
    installJsonLibrary(lib);
}

}  // namespace vnx::script
