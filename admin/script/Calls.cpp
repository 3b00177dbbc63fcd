// Calling functions by value, by name and as methods, with the error texts of
// each syntax; attribute calls and method_missing for script objects.
#include "admin/script/Dispatch.h"
#include "admin/script/Errors.h"
#include "admin/script/Interp.h"

namespace vnx::script {

Value Interp::callValue(const Value& fn, const Args& args, const std::string& name) {
    if (!fn.is<FunctionPtr>()) throw EvalError("'" + name + "' does not evaluate to a function.");
    const FunctionPtr f = fn.get<FunctionPtr>();
    try {
        return f->call(*this, args);
    } catch (const DispatchFailure&) {
        throw EvalError("Error with function dispatch with function '" + name + "'",
                        formatParams(args, false));
    } catch (const ArityMismatch&) {
        throw EvalError("Function dispatch arity mismatch with function '" + name + "'");
    } catch (const GuardFailed&) {
        throw EvalError("Guard evaluation failed with function '" + name + "'");
    } catch (const BadCast&) {
        throw EvalError("Error calling function '" + name + "'", formatParams(args, false));
    }
}

Value Interp::callBack(const Value& fn, const Args& args, const char* name) {
    return callValue(fn, args, name);
}

Value Interp::callByName(const std::string& name, const Args& args) {
    const FunctionSet* set = findFunctions(name);
    if (!set) throw DispatchFailure{};
    return dispatch(*this, set->fns, args);
}

Value Interp::attributeCall(std::size_t attrArgs, const Args& args,
                            const std::vector<FunctionPtr>& fns) {
    const Args attrParams(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(attrArgs));
    Value attr = dispatch(*this, fns, attrParams);
    if (attrArgs == args.size() && !attr.is<FunctionPtr>()) return attr;
    if (!attr.is<FunctionPtr>()) throw DispatchFailure{};
    const Args rest(args.begin() + static_cast<std::ptrdiff_t>(attrArgs), args.end());
    implicitThis.push_back(args.front());
    struct Pop {
        std::vector<Value>& v;
        ~Pop() { v.pop_back(); }
    } pop{implicitThis};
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
        std::vector<FunctionPtr> missing;
        if (const FunctionSet* mm = findFunctions("method_missing")) {
            for (const FunctionPtr& f : mm->fns) {
                if (!f->params().empty() && paramAccepts(*this, f->params().front(), args.front(), false)) {
                    missing.push_back(f);
                }
            }
        }
        if (!missing.empty()) {
            bool twoParams = true;
            for (const FunctionPtr& f : missing) twoParams = twoParams && f->arity() == 2;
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
        if (!set) throw EvalError("'" + name + "' is not a function.");
        throw EvalError("Error with function dispatch for function '" + name + "'",
                        formatParams(args, true));
    }
}

}  // namespace vnx::script
