// Numbers and bools: operators as functions (for `+` and friends used as
// values), to_string, casting constructors and to_<type> parsing.
#include "admin/script/LibSupport.h"

namespace vnx::script {

namespace {

// Each entry becomes a (number, number) function named after its operator, so operators can be
// used as values.
const std::pair<const char*, NumOp> kBinary[] = {
    {"+", NumOp::Add},     {"-", NumOp::Sub},        {"*", NumOp::Mul},    {"/", NumOp::Div},
    {"%", NumOp::Mod},     {"<<", NumOp::Shl},       {">>", NumOp::Shr},   {"&", NumOp::BitAnd},
    {"|", NumOp::BitOr},   {"^", NumOp::BitXor},     {"<", NumOp::Less},   {"<=", NumOp::LessEq},
    {">", NumOp::Greater}, {">=", NumOp::GreaterEq}, {"==", NumOp::Equal}, {"!=", NumOp::NotEqual},
};

const Number& numberOf(const Value& v) {
    return v.get<Number>();
}

}  // namespace

void installNumberLibrary(Lib& lib) {
    Interp& in = lib.in;
    // The operator and name are copied into locals that each lambda captures by value.
    for (const auto& [name, op] : kBinary) {
        const NumOp o = op;
        const std::string text = name;
        lib.add(name, {lib.num, lib.num}, [o, text](Interp&, const Args& a) {
            try {
                // Comparison ops return bool and the rest return a number. An unsupported
                // combination becomes an `EvalError` naming the operator.
                if (isComparison(o)) {
                    return Value::boolean(numCompare(o, numberOf(a[0]), numberOf(a[1])), true);
                }
                return Value::number(numBinary(o, numberOf(a[0]), numberOf(a[1])), true);
            } catch (const UnsupportedNumOp&) {
                throw EvalError("Error with numeric operator calling: " + text);
            }
        });
    }
    // Unary operators use the same names as binary "-" and "+" but take one number, so they
    // register as separate one-argument overloads.
    const std::pair<const char*, NumUnary> unary[] = {
        {"-", NumUnary::Negate}, {"+", NumUnary::Plus}, {"~", NumUnary::Complement}};
    for (const auto& [name, op] : unary) {
        const NumUnary u = op;
        const std::string text = name;
        lib.add(name, {lib.num}, [u, text](Interp& in, const Args& a) {
            try {
                return Value::number(numUnary(u, numberOf(a[0])), true);
            } catch (const UnsupportedNumOp&) {
                throw EvalError("Error with prefix operator evaluation: '" + text + "'",
                                in.formatParams(a, false));
            }
        });
    }

    // Bool equality and negation; every other bool operator stays unregistered here.
    lib.add("==", {lib.boolean, lib.boolean}, [](Interp&, const Args& a) {
        return Value::boolean(a[0].get<bool>() == a[1].get<bool>(), true);
    });
    lib.add("!=", {lib.boolean, lib.boolean}, [](Interp&, const Args& a) {
        return Value::boolean(a[0].get<bool>() != a[1].get<bool>(), true);
    });
    lib.add("!", {lib.boolean},
            [](Interp&, const Args& a) { return Value::boolean(!a[0].get<bool>(), true); });

    lib.add("to_string", {lib.num},
            [](Interp&, const Args& a) { return freshOf(numToString(numberOf(a[0]))); });
    lib.add("to_string", {lib.boolean}, [](Interp&, const Args& a) {
        return freshOf(std::string(a[0].get<bool>() ? "true" : "false"));
    });

    // Every number type registered by name gets a converting constructor of that name. All but
    // `WChar`, `Char16` and `Char32` also get a `to_<name>` parser for strings.
    for (const auto& [name, type] : in.types.names()) {
        if (type->kind != TypeKind::Number)
            continue;
        const NumKind k = type->num;
        lib.add(name, {lib.num}, [k](Interp&, const Args& a) {
            return fresh(Value::number(numberOf(a[0]).convertTo(k)));
        });
        if (k == NumKind::WChar || k == NumKind::Char16 || k == NumKind::Char32)
            continue;
        lib.add("to_" + name, {lib.str}, [k](Interp&, const Args& a) {
            return fresh(Value::number(numParse(k, str(a[0]))));
        });
    }
    // `bool` accepts only a bool, so numbers are not converted here.
    lib.add("bool", {lib.boolean},
            [](Interp&, const Args& a) { return Value::boolean(a[0].get<bool>()); });
}

}  // namespace vnx::script
