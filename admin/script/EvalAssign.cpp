// Assignment: declarations with a value, typed `=`, reference `:=` and the
// compound operators.
#include <algorithm>

#include "admin/script/Dispatch.h"
#include "admin/script/EvalSupport.h"

namespace vnx::script {

namespace {

// Builds the script error for an operator with no overload for this pair of operands, with both
// operands formatted into the detail. Being [[noreturn]], it can end a branch of a function that
// returns a Value.
[[noreturn]] void noOperator(Interp& in, const std::string& op, const Value& lhs,
                             const Value& rhs) {
    throw EvalError("Unable to find appropriate'" + op + "' operator.",
                    in.formatParams({lhs, rhs}, false));
}

// The value a new variable or an undefined one takes from `rhs`.
void fill(const Value& target, const Value& rhs) {
    // A returned temporary gives up its payload instead of being cloned. The source box is reset
    // to Undefined and recharged, so its old contents are no longer counted against it.
    if (rhs.isReturn()) {
        target->v = std::move(rhs->v);
        rhs->v = Undefined{};
        memory::recharge(rhs);
    } else if (rhs.isNumber() || rhs.is<bool>() || rhs.is<std::string>()) {
        target->v = rhs->v;  // nothing nested: a copy is its clone
    } else {
        // Any other value is deep-cloned, so the new variable shares no nested boxes with rhs.
        target->v = std::move(cloneValue(rhs)->v);
    }
    // Every branch has changed target's contents, so its charge is recomputed once here.
    memory::recharge(target);
}

// Points the variable (or element) named by `lhs` at rhs's box.
bool rebind(Interp& in, const Node& lhs, const Value& rhs) {
    // For a plain name, the scope slot takes rhs's handle, so afterwards the name and rhs refer to
    // one box. It returns false when no scope declares the name, which leaves the caller to assign
    // by value instead.
    if (const auto* id = dynamic_cast<const IdNode*>(&lhs)) {
        Value* slot = in.findVariable(id->id);
        if (!slot)
            return false;
        *slot = rhs;
        return true;
    }
    if (const auto* idx = dynamic_cast<const IndexNode*>(&lhs)) {
        // The object and index are evaluated here, separately from the caller's own evaluation of
        // the whole target.
        const Value o = idx->object->eval(in);
        const Value i = idx->index->eval(in);
        if (o.is<VectorData>() && i.isNumber()) {
            // The index is converted to ULong before use, and at() throws std::out_of_range past
            // the end. For example, index 2 on a 3-element vector rebinds its last element.
            o.get<VectorData>().at(
                static_cast<std::size_t>(i.get<Number>().convertTo(NumKind::ULong).bits)) = rhs;
            return true;
        }
        if (o.is<MapData>() && i.is<std::string>()) {
            MapData& m = o.get<MapData>();
            // Only a newly inserted key grows the map's charge. Replacing an existing entry leaves
            // the size, and so the charge, unchanged.
            const std::size_t before = m.size();
            m[i.get<std::string>()] = rhs;
            if (m.size() != before)
                memory::grow(o, memory::entryBytes(i.get<std::string>()));
            return true;
        }
    }
    // Any other target form or object/index pairing is not rebound, and the caller falls back to
    // assignValue.
    return false;
}

}  // namespace

// Charges for the reallocation before it happens, so a budget failure comes before any memory is
// taken. For example, size 10, capacity 15 and a tail of 10 give needed 20 > 15, so max(20, 30) -
// 15 = 15 bytes are required. recharge then settles the charge at the real size.
Value appendStringGrowing(const Value& target, const std::string& tail) {
    std::string& s = target.get<std::string>();
    const std::size_t needed = s.size() + tail.size();
    if (needed > s.capacity())  // the string reallocates, at least doubling
        memory::require(std::max(needed, 2 * s.capacity()) - s.capacity());
    s += tail;
    memory::recharge(target);
    return target;
}

Value assignValue(Interp& in, const AssignOperator& op, const Value& lhs, const Value& rhs) {
    if (op.kind == AssignOperator::Kind::Assign) {
        // Number to number keeps lhs's kind: rhs is converted into that kind and stored in place.
        // Const targets and temporaries are rejected.
        if (lhs.isNumber() && rhs.isNumber()) {
            if (lhs.isConst() || lhs.isReturn()) {
                throw EvalError("Error with unsupported arithmetic assignment operation");
            }
            storeNumber(lhs, rhs.get<Number>().convertTo(lhs.get<Number>().kind));
            return lhs;
        }
        // For other types, a returned temporary is never a valid target.
        if (lhs.isReturn())
            throw EvalError("Error, cannot assign to temporary value.");
        // An undefined variable takes any type on its first assignment.
        if (lhs.isUndefined()) {
            fill(lhs, rhs);
            return lhs;
        }
        if (!lhs.isConst() && in.typeOf(lhs) == in.typeOf(rhs)) {
            // Assigning a box to itself is a no-op, which also avoids cloning a value into its own
            // box.
            if (!lhs.sameBox(rhs)) {
                // Swapped rather than assigned: a string or vector keeps no
                // spare room from its old value (s = "" frees a long text).
                Value copy = cloneValue(rhs);
                lhs->v.swap(copy->v);
                memory::recharge(lhs);
            }
            return lhs;
        }
        // A const target or a differing type is left to a script-defined operator found by name.
        // DispatchFailure becomes the script error.
        try {
            return in.callByName(op.fn, {lhs, rhs});
        } catch (const DispatchFailure&) {
            noOperator(in, op.text, lhs, rhs);
        }
    }
    // `:=` makes no clone: lhs's box takes rhs's payload directly. The type check is skipped while
    // lhs is still undefined.
    if (op.kind == AssignOperator::Kind::Reference) {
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
            // Any failure of the numeric operation is reported as the same script error.
            result = numCompound(op.numOp, lhs.get<Number>(), rhs.get<Number>());
        } catch (...) {
            throw EvalError("Error with unsupported arithmetic assignment operation");
        }
        storeNumber(lhs, result);
        return lhs;
    }
    // The library's `+=` on strings, without looking it up: no other
    // function can take its place, natives being chosen before script
    // functions.
    if (op.numOp == NumOp::Add && lhs.is<std::string>() && !lhs.isConst() &&
        rhs.is<std::string>()) {
        return appendString(lhs, rhs.get<std::string>());
    }
    // Every remaining compound pairing is dispatched by the operator's function name.
    try {
        return in.callByName(op.fn, {lhs, rhs});
    } catch (const DispatchFailure&) {
        noOperator(in, op.text, lhs, rhs);
    }
}

Value assignValue(Interp& in, const std::string& op, const Value& lhs, const Value& rhs) {
    // Parses the operator text into an AssignOperator, using the interpreter's name table, then
    // delegates.
    return assignValue(in, AssignOperator(in.names, op), lhs, rhs);
}

Value AssignNode::eval(Interp& in) const {
    in.descend();
    // The right side is evaluated before the left side in every path below.
    const Value r = rhs->eval(in);
    const bool isReference = op.kind == AssignOperator::Kind::Reference;
    // A local declaration with `=` or `:=`. A global one falls to the general path, where
    // evaluating the VarDeclNode finds or creates the global.
    if (const VarDeclNode* decl = declares;
        decl && !decl->isGlobal && (isReference || op.kind == AssignOperator::Kind::Assign)) {
        if (decl->isReference || isReference) {
            // Clearing isReturn turns the box into an ordinary variable. A later `=` on it is then
            // not rejected as a temporary, and soleTemporary will not let an operator grow it in
            // place.
            r->isReturn = false;
            in.declare(decl->id, r);
            return r;
        }
        Value v = r;
        // A returned temporary is adopted as is, while anything else is cloned, so a `=`
        // declaration never aliases a named value.
        if (r.isReturn()) {
            r->isReturn = false;
        } else {
            v = cloneValue(r);
        }
        in.declare(decl->id, v);
        return v;
    }
    // `:=` on an existing target checks the type first, then rebinds. A target that rebind cannot
    // handle goes to assignValue's reference branch, which writes rhs's payload into the current
    // box.
    if (isReference) {
        const Value current = lhs->eval(in);
        if (!current.isUndefined() && in.typeOf(current) != in.typeOf(r)) {
            throw EvalError("Mismatched types in equation");
        }
        r->isReturn = false;
        if (rebind(in, *lhs, r))
            return r;
        return assignValue(in, op, current, r);
    }
    const Value l = lhs->eval(in);
    // `s += t` on strings, the usual compound assignment of text, as
    // assignValue would do it.
    if (op.kind == AssignOperator::Kind::Compound && op.numOp == NumOp::Add &&
        l.is<std::string>() && !l.isConst() && r.is<std::string>()) {
        return appendString(l, r.get<std::string>());
    }
    return assignValue(in, op, l, r);
}

}  // namespace vnx::script
