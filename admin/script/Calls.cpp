// Calling functions by value, by name and as methods, with the error texts of
// each syntax; attribute calls and method_missing for script objects.
#include "admin/script/Ast.h"
#include "admin/script/Dispatch.h"
#include "admin/script/Errors.h"
#include "admin/script/Interp.h"

namespace vnx::script {

namespace {

// The parameter's type as listed among the candidates: Exact gives its type's name, Named the name
// as written.
std::string paramName(const ParamSpec& p) {
    switch (p.kind) {
        case ParamSpec::Kind::Any:
            return "Object";
        case ParamSpec::Kind::Number:
            return "Number";
        case ParamSpec::Kind::Exact:
            return p.type->name;
        case ParamSpec::Kind::Named:
            return p.typeName;
    }
    return {};
}

// The functions a failed call could have reached, for pretty_print.
std::string candidates(const std::string& name, const std::vector<FunctionPtr>& fns) {
    // A function `f` taking Number and Object with a guard adds "f(Number, Object) : guard" under
    // "  1 overload(s) available:"; a variadic one shows "..." before the parameters it lists.
    std::string out = "  " + std::to_string(fns.size()) + " overload(s) available:";
    for (const FunctionPtr& f : fns) {
        out += "\n      " + name + "(";
        if (f->arity() < 0)
            out += "...";
        for (std::size_t i = 0; i < f->params().size(); ++i) {
            out += (i ? ", " : "") + paramName(f->params()[i]);
        }
        out += f->hasGuard() ? ") : guard" : ")";
    }
    return out;
}

// An overload set lists its members; any other function stands as its only candidate.
std::vector<FunctionPtr> overloadsOf(const FunctionPtr& f) {
    if (f->kind() == Function::Kind::Overloads)
        return f->contained();
    return {f};
}

[[noreturn]] void fail(EvalError e, const std::string& name, const FunctionPtr& f) {
    e.setCandidates(candidates(name, overloadsOf(f)));
    throw e;
}

// A call whose failure names the function by `nameOf()`, made only then.
template <typename NameOf>
Value callNamed(Interp& in, const Value& fn, const Args& args, NameOf nameOf) {
    // `nameOf` runs only on failure, so a callee's source text is cut out only when an error needs
    // it.
    if (!fn.is<FunctionPtr>())
        throw EvalError("'" + nameOf() + "' does not evaluate to a function.");
    const FunctionPtr f = fn.get<FunctionPtr>();
    // Each refusal becomes an EvalError with the candidates; any other exception is the call's
    // outcome and passes through.
    try {
        return f->call(in, args);
    } catch (const DispatchFailure&) {
        const std::string name = nameOf();
        fail(EvalError("Error with function dispatch with function '" + name + "'",
                       in.formatParams(args, false)),
             name, f);
    } catch (const ArityMismatch&) {
        const std::string name = nameOf();
        fail(EvalError("Function dispatch arity mismatch with function '" + name + "'"), name, f);
    } catch (const GuardFailed&) {
        const std::string name = nameOf();
        fail(EvalError("Guard evaluation failed with function '" + name + "'"), name, f);
    } catch (const BadCast&) {
        const std::string name = nameOf();
        fail(EvalError("Error calling function '" + name + "'", in.formatParams(args, false)), name,
             f);
    }
}

}  // namespace

Value Interp::callValue(const Value& fn, const Args& args, const std::string& name) {
    return callNamed(*this, fn, args, [&name] { return name; });
}

Value Interp::callValue(const Value& fn, const Args& args, const Node& callee) {
    return callNamed(*this, fn, args, [&callee] { return callee.text(); });
}

Value Interp::callBack(const Value& fn, const Args& args, const char* name) {
    return callValue(fn, args, name);
}

Value Interp::callByName(const std::string& name, const Args& args) {
    return callByName(names.intern(name), args);
}

// No function of that name throws the same DispatchFailure as none accepting, leaving the wording
// to the call site.
Value Interp::callByName(NameId id, const Args& args) {
    const FunctionSet* set = findFunctions(id);
    if (!set)
        throw DispatchFailure{};
    return dispatch(*this, set->fns, args);
}

// The first `attrArgs` arguments go to the attribute functions. A non-function result with no
// arguments left is the attribute's value; otherwise that result is called with the rest, with the
// first argument as the implicit `this`.
Value Interp::attributeCall(std::size_t attrArgs, const Args& args,
                            const std::vector<FunctionPtr>& fns) {
    const Args attrParams(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(attrArgs));
    Value attr = dispatch(*this, fns, attrParams);
    if (attrArgs == args.size() && !attr.is<FunctionPtr>())
        return attr;
    if (!attr.is<FunctionPtr>())
        throw DispatchFailure{};
    const Args rest(args.begin() + static_cast<std::ptrdiff_t>(attrArgs), args.end());
    implicitThis.push_back(args.front());
    // Pops the implicit `this` however the call ends, by return or by exception.
    struct Pop {
        std::vector<Value>& v;
        ~Pop() { v.pop_back(); }
    } pop{implicitThis};
    // A refusal by the attribute's function becomes DispatchFailure for the caller to report;
    // other exceptions pass.
    try {
        return attr.get<FunctionPtr>()->call(*this, rest);
    } catch (const ArityMismatch&) {
    } catch (const GuardFailed&) {
    } catch (const BadCast&) {
    }
    throw DispatchFailure{};
}

Value Interp::callMethod(NameId id, const std::string& name, const Args& args, bool hasParens) {
    const FunctionSet* set = findFunctions(id);
    try {
        // `obj.f(3)` where some attribute `f` accepts `obj`: `f(obj)` is taken first and its
        // function result called with 3.
        if (set && hasParens) {
            for (const FunctionPtr& f : set->fns) {
                if (f->kind() == Function::Kind::Attribute &&
                    paramAccepts(*this, f->params().front(), args.front(), false)) {
                    return attributeCall(1, args, set->fns);
                }
            }
        }
        if (set) {
            try {
                return dispatch(*this, set->fns, args);
            } catch (const DispatchFailure&) {
                // Try method_missing below.
            }
        }
        // Only method_missing functions whose first parameter accepts the object are candidates.
        std::vector<FunctionPtr> missing;
        if (const FunctionSet* mm = findFunctions("method_missing")) {
            for (const FunctionPtr& f : mm->fns) {
                if (!f->params().empty() &&
                    paramAccepts(*this, f->params().front(), args.front(), false)) {
                    missing.push_back(f);
                }
            }
        }
        if (!missing.empty()) {
            // When every candidate takes exactly two parameters, (object, name) is treated as an
            // attribute call and the rest go to its result; otherwise `obj.foo(1, 2)` becomes
            // `method_missing(obj, "foo", [1, 2])`.
            bool twoParams = true;
            for (const FunctionPtr& f : missing)
                twoParams = twoParams && f->arity() == 2;
            if (twoParams) {
                Args withName{args.front(), Value::string(name)};
                withName.insert(withName.end(), args.begin() + 1, args.end());
                return attributeCall(2, withName, missing);
            }
            VectorData rest(args.begin() + 1, args.end());
            return dispatch(*this, missing,
                            {args.front(), Value::string(name), makeValue(std::move(rest))});
        }
        throw DispatchFailure{};
    } catch (const DispatchFailure&) {
        // Also catches the DispatchFailure thrown by the attribute and method_missing paths. With
        // no function of that name it is "not a function"; otherwise the error lists the set's
        // candidates.
        if (!set)
            throw EvalError("'" + name + "' is not a function.");
        fail(EvalError("Error with function dispatch for function '" + name + "'",
                       formatParams(args, true)),
             name, set->value.get<FunctionPtr>());
    }
}

}  // namespace vnx::script
