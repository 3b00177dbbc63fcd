// Prefix, binary, logical and conditional operators, and indexing.
#include <algorithm>

#include "admin/script/Dispatch.h"
#include "admin/script/EvalSupport.h"

namespace vnx::script {

namespace {

[[noreturn]] void prefixError(Interp& in, const std::string& op, const Value& v) {
    // Builds the script error for a prefix operator that cannot apply to its operand, with the
    // operand formatted into the detail. Being [[noreturn]], it can end a branch of a function
    // that returns a Value.
    throw EvalError("Error with prefix operator evaluation: '" + op + "'",
                    in.formatParams({v}, false));
}

// A temporary result held by nothing but the caller's handle: changing it
// in place changes nothing anyone else sees.
bool soleTemporary(const Value& v) {
    // A single handle, temporary, non-const, not a reference and not linked to a string character:
    // changing it in place changes nothing that anyone else sees.
    return v->handles == 1 && v.isReturn() && !v.isConst() && !v->isReference && !v->link;
}

// `a + b` on strings. A temporary operand (the result of a call, of another
// `+`) grows into the result instead of being copied into a new one.
Value concatenate(const Value& l, const Value& r) {
    std::string& a = l.get<std::string>();
    std::string& b = r.get<std::string>();
    // Memory for the full result is required before either path runs.
    memory::require(a.size() + b.size());
    if (soleTemporary(l)) {
        a += b;
        memory::recharge(l);
        return l;
    }
    // With a named left operand "ab" and a temporary right operand "cd", "ab" is inserted at the
    // front, and the right operand's box is returned holding "abcd".
    if (soleTemporary(r)) {
        b.insert(0, a);
        memory::recharge(r);
        return r;
    }
    // When neither operand is a sole temporary, a fresh string is built.
    return makeValue(a + b, false, true);
}

// The operator on evaluated operands; inlined into both ways of
// evaluating, so the common short expression pays no extra call.
[[gnu::always_inline]] inline Value combine(Interp& in, const BinaryNode& n, const Value& l,
                                            const Value& r) {
    if (l.isNumber() && r.isNumber()) {
        try {
            // A comparison gives a boolean, and any other operator a new number.
            if (isComparison(n.numOp)) {
                return Value::boolean(numCompare(n.numOp, l.get<Number>(), r.get<Number>()), true);
            }
            return Value::number(numBinary(n.numOp, l.get<Number>(), r.get<Number>()), true);
        } catch (const UnsupportedNumOp&) {
            throw EvalError("Error with numeric operator calling: " + n.op);
        }
    }
    if (l.is<std::string>() && r.is<std::string>()) {
        const std::string& a = l.get<std::string>();
        const std::string& b = r.get<std::string>();
        // Work is charged by the shorter length, the most any comparison scans.
        in.work(std::min(a.size(), b.size()));
        switch (n.numOp) {
            case NumOp::Add:
                return concatenate(l, r);
            case NumOp::Equal:
                return Value::boolean(a == b);
            case NumOp::NotEqual:
                return Value::boolean(a != b);
            case NumOp::Less:
                // String ordering is std::string's byte-wise lexicographic order.
                return Value::boolean(a < b);
            case NumOp::LessEq:
                return Value::boolean(a <= b);
            case NumOp::Greater:
                return Value::boolean(a > b);
            case NumOp::GreaterEq:
                return Value::boolean(a >= b);
            // Other operators on strings, such as `-`, fall through to dispatch.
            default:
                break;
        }
    }
    const Args args{l, r};
    try {
        // Mixed or other types go to a script-defined operator found by name. DispatchFailure
        // becomes the script error.
        return in.callByName(n.opId, args);
    } catch (const DispatchFailure&) {
        throw EvalError("Can not find appropriate '" + n.op + "' operator.",
                        in.formatParams(args, false));
    }
}

// `o[i]` on evaluated values, inlined where a short chain is evaluated.
[[gnu::always_inline]] inline Value indexValue(Interp& in, const Value& o, const Value& i) {
    if (i.isNumber()) {
        const std::size_t at =
            static_cast<std::size_t>(i.get<Number>().convertTo(NumKind::ULong).bits);
        // vector::at and string::at throw std::out_of_range past the end, which a script try
        // catches as "out_of_range".
        if (o.is<VectorData>())
            return o.get<VectorData>().at(at);
        if (o.is<std::string>()) {
            const std::string& s = o.get<std::string>();
            // A string character is returned as a new char number that inherits the string's
            // constness. Its CharLink lets a later store through storeThroughLink write back into
            // the string.
            Value c = Value::number(Number::of<char>(s.at(at)), o.isConst());
            c->link = std::make_unique<CharLink>(CharLink{o, at});
            return c;
        }
    }
    if (o.is<MapData>() && i.is<std::string>()) {
        MapData& m = o.get<MapData>();
        const std::string& key = i.get<std::string>();
        // One descent of the tree, whether the key is there or not.
        auto it = m.lower_bound(key);
        // Reading a missing key inserts it as Undefined, which is what lets `m["k"] = v` assign
        // through the returned handle. A new entry grows the map's charge.
        if (it == m.end() || it->first != key) {
            it = m.emplace_hint(it, key, Value::undefined());
            memory::grow(o, memory::entryBytes(it->first));
        }
        return it->second;
    }
    const Args args{o, i};
    try {
        // Other pairings go to a script-defined `[]` found by name.
        return in.callByName("[]", args);
    } catch (const DispatchFailure&) {
        throw EvalError("Can not find appropriate array lookup operator '[]'.",
                        in.formatParams(args, false));
    }
}

}  // namespace

Value PrefixNode::eval(Interp& in) const {
    in.descend();
    const Value v = operand->eval(in);
    if (v.isNumber() && !isNot) {
        const NumUnary u = unary;
        try {
            if (u == NumUnary::Increment || u == NumUnary::Decrement) {
                // Increment and decrement modify the operand in place, so constants and
                // temporaries are refused.
                if (v.isConst() || v.isReturn())
                    prefixError(in, op, v);
                Number& n = v.get<Number>();
                // The Int fast path wraps as unsigned 32-bit, for example 4294967295 + 1 gives 0
                // before intResult. A character linked to a string goes through storeNumber
                // instead, so the write reaches the string.
                if (n.kind == NumKind::Int && !v->link) {  // a counter, in place
                    const auto x = static_cast<std::uint32_t>(n.bits);
                    n = intResult(u == NumUnary::Increment ? x + 1 : x - 1);
                    return v;
                }
                storeNumber(v, numUnary(u, n));
                return v;
            }
            // Other unary operators on numbers give a new number and leave the operand unchanged.
            return Value::number(numUnary(u, v.get<Number>()), true);
        } catch (const UnsupportedNumOp&) {
            prefixError(in, op, v);
        }
    }
    // `!` on a bool is evaluated directly, and anything else is dispatched by the operator's name.
    if (isNot && v.is<bool>())
        return Value::boolean(!v.get<bool>(), true);
    try {
        return in.callByName(opId, {v});
    } catch (const DispatchFailure&) {
        prefixError(in, op, v);
    }
}

Value BinaryNode::eval(Interp& in) const {
    in.descend();
    // A long left-leaning chain is evaluated iteratively. The innermost left operand comes first,
    // then each link's right operand going upward, which is the same left-to-right order as
    // recursion. When acc is a sole temporary, string `+` grows it in place at each link.
    if (chain >= kLongChain) {
        // `a + b + c + ...`: the first operand, then each link upward.
        const Spine<BinaryNode> spine(this, NodeKind::Binary, &BinaryNode::lhs);
        in.work(spine.size() * Interp::kElementWork);
        Value acc = spine.bottom().lhs->eval(in);
        for (std::size_t i = spine.size(); i-- > 0;) {
            const BinaryNode& link = spine[i];
            const Value r = link.rhs->eval(in);
            acc = combine(in, link, acc, r);
        }
        return acc;
    }
    // Left before right, the order every binary operator keeps.
    const Value l = lhs->eval(in);
    const Value r = rhs->eval(in);
    return combine(in, *this, l, r);
}

Value LogicalNode::eval(Interp& in) const {
    in.descend();
    // In a long chain, each link tests the accumulated result. Under && a false result skips its
    // right side, and under || a true one does. For `a && b || c` with a false, b is skipped and c
    // is evaluated.
    if (chain >= kLongChain) {
        // `a && b && c ...`: each link decides whether its right side runs.
        const Spine<LogicalNode> spine(this, NodeKind::Logical, &LogicalNode::lhs);
        in.work(spine.size() * Interp::kElementWork);
        bool acc = condition(spine.bottom().lhs->eval(in));
        for (std::size_t i = spine.size(); i-- > 0;) {
            const LogicalNode& link = spine[i];
            if (!(link.isAnd ? !acc : acc))
                acc = condition(link.rhs->eval(in));
        }
        return Value::boolean(acc);
    }
    const bool a = condition(lhs->eval(in));
    // The result is always a plain boolean, never the operand's value.
    if (isAnd ? !a : a)
        return Value::boolean(a);
    return Value::boolean(condition(rhs->eval(in)));
}

Value TernaryNode::eval(Interp& in) const {
    in.descend();
    // In a long chain, the value chosen below becomes the condition of the link above it, and only
    // one branch of each link is evaluated.
    if (chain >= kLongChain) {
        // `(c ? a : b) ? d : e ...`: each link's condition is the value below.
        const Spine<TernaryNode> spine(this, NodeKind::Ternary, &TernaryNode::cond);
        in.work(spine.size() * Interp::kElementWork);
        Value acc = spine.bottom().cond->eval(in);
        for (std::size_t i = spine.size(); i-- > 0;) {
            const TernaryNode& link = spine[i];
            acc = condition(acc) ? link.whenTrue->eval(in) : link.whenFalse->eval(in);
        }
        return acc;
    }
    return condition(cond->eval(in)) ? whenTrue->eval(in) : whenFalse->eval(in);
}

Value IndexNode::eval(Interp& in) const {
    in.descend();
    // Long index chains are walked by evalPostfixChain; a short one evaluates the object, then the
    // index.
    if (chain >= kLongChain)
        return evalPostfixChain(in, *this);
    const Value o = object->eval(in);
    const Value i = this->index->eval(in);
    return indexValue(in, o, i);
}

Value indexInto(Interp& in, const Value& o, const Value& i) {
    // This is the non-inlined entry the postfix chain walk uses for each index link.
    return indexValue(in, o, i);
}

}  // namespace vnx::script
