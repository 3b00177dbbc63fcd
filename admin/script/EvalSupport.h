// Helpers shared by the evaluator's node implementations.
#pragma once

#include <vector>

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

// Writes a char taken from a string with `s[i]` back into the string.
void storeThroughLink(const Box& target, const Number& n);

// Stores a number into a variable's box; a char taken from a string with
// `s[i]` writes through to the string.
inline void storeNumber(const Value& target, const Number& n) {
    if (auto* held = std::get_if<Number>(&target->v))
        *held = n;
    else
        target->v = n;
    if (target->link)
        storeThroughLink(target.box(), n);
}

// Evaluates statements in order, stopping at break/continue/return.
Value runStatements(Interp& in, const std::vector<NodePtr>& statements);

// `a = b`, `a := b` and the compound assignments on already evaluated values.
Value assignValue(Interp& in, const AssignOperator& op, const Value& lhs, const Value& rhs);
// The same with the operator given by its text.
Value assignValue(Interp& in, const std::string& op, const Value& lhs, const Value& rhs);
// `s += t` on a string, charged to the memory budget before it grows.
Value appendStringGrowing(const Value& target, const std::string& tail);
inline Value appendString(const Value& target, const std::string& tail) {
    std::string& s = target.get<std::string>();
    // Charged by its capacity: an append within the room the string has,
    // already charged, changes no charge (nearly every append).
    if (s.size() + tail.size() <= s.capacity() && target->account &&
        target->charged == memory::textBytes(s)) {
        s += tail;
        return target;
    }
    return appendStringGrowing(target, tail);
}

// `o[i]` on evaluated values.
Value indexInto(Interp& in, const Value& o, const Value& i);

// A long chain of calls, indexing and member access (`f()()`, `v[0][0]`,
// `a.b.c`) evaluated link by link from its innermost base, with the same
// order of evaluation and the same error trace as one link at a time.
Value evalPostfixChain(Interp& in, const Node& top);

// The links of a chain from `top` down to its innermost link, gathered
// without recursion; `below(link)` is the next link down or null.
template <typename N>
class Spine {
public:
    template <typename Below>
    Spine(const N* top, Below below) {
        for (const N* n = top; n; n = below(*n))
            links_.push_back(n);
    }
    // A chain of one kind of node through one of its children (`lhs`).
    Spine(const N* top, NodeKind kind, NodePtr N::*child)
        : Spine(top, [kind, child](const N& n) -> const N* {
              const Node* next = (n.*child).get();
              return next->kind == kind ? static_cast<const N*>(next) : nullptr;
          }) {}
    std::size_t size() const { return links_.size(); }
    // 0 is the top.
    const N& operator[](std::size_t i) const { return *links_[i]; }
    const N& bottom() const { return *links_.back(); }

private:
    std::vector<const N*> links_;
};

}  // namespace vnx::script
