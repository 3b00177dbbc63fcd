// Assignment: declarations with a value, typed `=`, reference `:=` and the
// compound operators.
#include "admin/script/Dispatch.h"
#include "admin/script/EvalSupport.h"
#include "admin/script/StackGuard.h"

namespace vnx::script {

namespace {

NumOp compoundOp(const std::string& op) {
    const std::string base = op.substr(0, op.size() - 1);
    if (base == "+")
        return NumOp::Add;
    if (base == "-")
        return NumOp::Sub;
    if (base == "*")
        return NumOp::Mul;
    if (base == "/")
        return NumOp::Div;
    if (base == "%")
        return NumOp::Mod;
    if (base == "<<")
        return NumOp::Shl;
    if (base == ">>")
        return NumOp::Shr;
    if (base == "&")
        return NumOp::BitAnd;
    if (base == "|")
        return NumOp::BitOr;
    return NumOp::BitXor;
}

[[noreturn]] void noOperator(Interp& in, const std::string& op, const Value& lhs,
                             const Value& rhs) {
    throw EvalError("Unable to find appropriate'" + op + "' operator.",
                    in.formatParams({lhs, rhs}, false));
}

// The value a new variable or an undefined one takes from `rhs`.
void fill(const Value& target, const Value& rhs) {
    if (rhs.isReturn()) {
        target->v = std::move(rhs->v);
        rhs->v = Undefined{};
        memory::recharge(rhs);
    } else {
        target->v = std::move(cloneValue(rhs)->v);
    }
    memory::recharge(target);
}

// Points the variable (or element) named by `lhs` at rhs's box.
bool rebind(Interp& in, const Node& lhs, const Value& rhs) {
    if (const auto* id = dynamic_cast<const IdNode*>(&lhs)) {
        Value* slot = in.findVariable(id->id);
        if (!slot)
            return false;
        *slot = rhs;
        return true;
    }
    if (const auto* idx = dynamic_cast<const IndexNode*>(&lhs)) {
        const Value o = idx->object->eval(in);
        const Value i = idx->index->eval(in);
        if (o.is<VectorData>() && i.isNumber()) {
            o.get<VectorData>().at(
                static_cast<std::size_t>(i.get<Number>().convertTo(NumKind::ULong).bits)) = rhs;
            return true;
        }
        if (o.is<MapData>() && i.is<std::string>()) {
            MapData& m = o.get<MapData>();
            const std::size_t before = m.size();
            m[i.get<std::string>()] = rhs;
            if (m.size() != before)
                memory::grow(o, memory::entryBytes(i.get<std::string>()));
            return true;
        }
    }
    return false;
}

}  // namespace

Value assignValue(Interp& in, const std::string& op, const Value& lhs, const Value& rhs) {
    if (op == "=") {
        if (lhs.isNumber() && rhs.isNumber()) {
            if (lhs.isConst() || lhs.isReturn()) {
                throw EvalError("Error with unsupported arithmetic assignment operation");
            }
            storeNumber(lhs, rhs.get<Number>().convertTo(lhs.get<Number>().kind));
            return lhs;
        }
        if (lhs.isReturn())
            throw EvalError("Error, cannot assign to temporary value.");
        if (lhs.isUndefined()) {
            fill(lhs, rhs);
            return lhs;
        }
        if (!lhs.isConst() && in.typeOf(lhs) == in.typeOf(rhs)) {
            if (!lhs.sameBox(rhs)) {
                // Swapped rather than assigned: a string or vector keeps no
                // spare room from its old value (s = "" frees a long text).
                Value copy = cloneValue(rhs);
                lhs->v.swap(copy->v);
                memory::recharge(lhs);
            }
            return lhs;
        }
        try {
            return in.callByName("=", {lhs, rhs});
        } catch (const DispatchFailure&) {
            noOperator(in, op, lhs, rhs);
        }
    }
    if (op == ":=") {
        if (!lhs.isUndefined() && in.typeOf(lhs) != in.typeOf(rhs)) {
            throw EvalError("Mismatched types in equation");
        }
        if (lhs.isConst() || lhs.isVoid())
            throw EvalError("Error, cannot assign to constant value.");
        lhs->v = rhs->v;
        memory::recharge(lhs);
        return lhs;
    }
    if (lhs.isNumber() && rhs.isNumber()) {
        if (lhs.isConst() || lhs.isReturn()) {
            throw EvalError("Error with unsupported arithmetic assignment operation");
        }
        Number result;
        try {
            result = numCompound(compoundOp(op), lhs.get<Number>(), rhs.get<Number>());
        } catch (...) {
            throw EvalError("Error with unsupported arithmetic assignment operation");
        }
        storeNumber(lhs, result);
        return lhs;
    }
    try {
        return in.callByName(op, {lhs, rhs});
    } catch (const DispatchFailure&) {
        noOperator(in, op, lhs, rhs);
    }
}

Value AssignNode::eval(Interp& in) const {
    StackGuard::check();
    const Value r = rhs->eval(in);
    if (const auto* decl = dynamic_cast<const VarDeclNode*>(lhs.get());
        decl && !decl->isGlobal && (op == "=" || op == ":=")) {
        if (decl->isReference || op == ":=") {
            r->isReturn = false;
            in.declare(decl->id, r);
            return r;
        }
        Value v = r;
        if (r.isReturn()) {
            r->isReturn = false;
        } else {
            v = cloneValue(r);
        }
        in.declare(decl->id, v);
        return v;
    }
    if (op == ":=") {
        const Value current = lhs->eval(in);
        if (!current.isUndefined() && in.typeOf(current) != in.typeOf(r)) {
            throw EvalError("Mismatched types in equation");
        }
        r->isReturn = false;
        if (rebind(in, *lhs, r))
            return r;
        return assignValue(in, op, current, r);
    }
    return assignValue(in, op, lhs->eval(in), r);
}

}  // namespace vnx::script
