// Prefix, binary, logical and conditional operators, and indexing.
#include "admin/script/Dispatch.h"
#include "admin/script/EvalSupport.h"
#include "admin/script/StackGuard.h"

namespace vnx::script {

namespace {

NumUnary unaryFor(const std::string& op) {
    if (op == "-")
        return NumUnary::Negate;
    if (op == "+")
        return NumUnary::Plus;
    if (op == "~")
        return NumUnary::Complement;
    if (op == "++")
        return NumUnary::Increment;
    return NumUnary::Decrement;
}

[[noreturn]] void prefixError(Interp& in, const std::string& op, const Value& v) {
    throw EvalError("Error with prefix operator evaluation: '" + op + "'",
                    in.formatParams({v}, false));
}

}  // namespace

Value PrefixNode::eval(Interp& in) const {
    const Value v = operand->eval(in);
    if (v.isNumber() && op != "!") {
        const NumUnary u = unaryFor(op);
        try {
            if (u == NumUnary::Increment || u == NumUnary::Decrement) {
                if (v.isConst() || v.isReturn())
                    prefixError(in, op, v);
                storeNumber(v, numUnary(u, v.get<Number>()));
                return v;
            }
            return Value::number(numUnary(u, v.get<Number>()), true);
        } catch (const UnsupportedNumOp&) {
            prefixError(in, op, v);
        }
    }
    if (op == "!" && v.is<bool>())
        return Value::boolean(!v.get<bool>(), true);
    try {
        return in.callByName(op, {v});
    } catch (const DispatchFailure&) {
        prefixError(in, op, v);
    }
}

Value BinaryNode::eval(Interp& in) const {
    StackGuard::check();
    const Value l = lhs->eval(in);
    const Value r = rhs->eval(in);
    if (l.isNumber() && r.isNumber()) {
        try {
            if (isComparison(numOp)) {
                return Value::boolean(numCompare(numOp, l.get<Number>(), r.get<Number>()), true);
            }
            return Value::number(numBinary(numOp, l.get<Number>(), r.get<Number>()), true);
        } catch (const UnsupportedNumOp&) {
            throw EvalError("Error with numeric operator calling: " + op);
        }
    }
    if (l.is<std::string>() && r.is<std::string>()) {
        const std::string& a = l.get<std::string>();
        const std::string& b = r.get<std::string>();
        switch (numOp) {
            case NumOp::Add:
                memory::require(a.size() + b.size());
                return makeValue(a + b, false, true);
            case NumOp::Equal:
                return Value::boolean(a == b);
            case NumOp::NotEqual:
                return Value::boolean(a != b);
            case NumOp::Less:
                return Value::boolean(a < b);
            case NumOp::LessEq:
                return Value::boolean(a <= b);
            case NumOp::Greater:
                return Value::boolean(a > b);
            case NumOp::GreaterEq:
                return Value::boolean(a >= b);
            default:
                break;
        }
    }
    const Args args{l, r};
    try {
        return in.callByName(op, args);
    } catch (const DispatchFailure&) {
        throw EvalError("Can not find appropriate '" + op + "' operator.",
                        in.formatParams(args, false));
    }
}

Value LogicalNode::eval(Interp& in) const {
    const bool a = condition(lhs->eval(in));
    if (isAnd ? !a : a)
        return Value::boolean(a);
    return Value::boolean(condition(rhs->eval(in)));
}

Value TernaryNode::eval(Interp& in) const {
    return condition(cond->eval(in)) ? whenTrue->eval(in) : whenFalse->eval(in);
}

Value IndexNode::eval(Interp& in) const {
    const Value o = object->eval(in);
    const Value i = index->eval(in);
    if (i.isNumber()) {
        const std::size_t at =
            static_cast<std::size_t>(i.get<Number>().convertTo(NumKind::ULong).bits);
        if (o.is<VectorData>())
            return o.get<VectorData>().at(at);
        if (o.is<std::string>()) {
            const std::string& s = o.get<std::string>();
            Value c = Value::number(Number::of<char>(s.at(at)), o.isConst());
            c->link = std::make_unique<CharLink>(CharLink{o.shared(), at});
            return c;
        }
    }
    if (o.is<MapData>() && i.is<std::string>()) {
        MapData& m = o.get<MapData>();
        auto it = m.find(i.get<std::string>());
        if (it == m.end()) {
            it = m.emplace(i.get<std::string>(), Value::undefined()).first;
            memory::grow(o, memory::entryBytes(it->first));
        }
        return it->second;
    }
    const Args args{o, i};
    try {
        return in.callByName("[]", args);
    } catch (const DispatchFailure&) {
        throw EvalError("Can not find appropriate array lookup operator '[]'.",
                        in.formatParams(args, false));
    }
}

}  // namespace vnx::script
