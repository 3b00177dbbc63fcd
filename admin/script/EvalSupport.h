// Helpers shared by the evaluator's node implementations.
#pragma once

#include "admin/script/Ast.h"
#include "admin/script/Errors.h"
#include "admin/script/Interp.h"

namespace vnx::script {

// Conditions must be exactly bool.
inline bool condition(const Value& v) {
    if (!v.is<bool>())
        throw EvalError("Condition not boolean");
    return v.get<bool>();
}

// Adds the node to the error's trace as the error passes it.
void addTrace(EvalError& e, const Node& n);

// Stores a number into a variable's box; a char taken from a string with
// `s[i]` writes through to the string.
void storeNumber(const Value& target, const Number& n);

// Evaluates statements in order, stopping at break/continue/return.
Value runStatements(Interp& in, const std::vector<NodePtr>& statements);

// `a = b`, `a := b` and the compound assignments on already evaluated values.
Value assignValue(Interp& in, const std::string& op, const Value& lhs, const Value& rhs);

}  // namespace vnx::script
