// Long chains of postfix forms (`f()()()`, `v[0][0]`, `a.b.c`) evaluated
// link by link instead of by recursion: a script may hold a chain far longer
// than the native stack is deep.
//
// One link at a time, a call evaluates its arguments before its callee, then
// calls; member access and indexing evaluate their object first, then their
// arguments or index. An interpreter error passing a call is traced at the
// call when it arose in the callee or the call itself; a member call traces
// only errors of the call itself; indexing traces nothing. The walk below
// keeps exactly that order and that trace.
#include "admin/script/EvalSupport.h"

namespace vnx::script {

namespace {

bool isPostfix(const Node& n) {
    return n.kind == NodeKind::Call || n.kind == NodeKind::Method || n.kind == NodeKind::Index;
}

// The expression a link applies to.
const Node& baseOf(const Node& link) {
    switch (link.kind) {
        case NodeKind::Call:
            return *static_cast<const CallNode&>(link).callee;
        case NodeKind::Method:
            return *static_cast<const MethodNode&>(link).object;
        default:
            return *static_cast<const IndexNode&>(link).object;
    }
}

// An error arose below link `from` (or in its arguments): the calls above
// it trace it as it passes them.
void traceCallsAbove(EvalError& e, const Spine<Node>& spine, std::size_t from) {
    for (std::size_t i = from; i-- > 0;) {
        if (spine[i].kind == NodeKind::Call)
            addTrace(e, spine[i]);
    }
}

Args evalArgs(Interp& in, const std::vector<NodePtr>& nodes, std::size_t reserveMore = 0) {
    Args out;
    out.reserve(nodes.size() + reserveMore);
    for (const NodePtr& a : nodes)
        out.push_back(a->eval(in));
    return out;
}

// The link applied to the value of its base; `callArgs` are a call's
// arguments, evaluated before its base.
Value applyLink(Interp& in, const Node& link, const Value& base, const Args& callArgs,
                bool& traced) {
    traced = false;
    switch (link.kind) {
        case NodeKind::Call: {
            const auto& call = static_cast<const CallNode&>(link);
            traced = true;
            if (call.calleeName)
                return in.callValue(base, callArgs, call.calleeName->name);
            return in.callValue(base, callArgs, *call.callee);
        }
        case NodeKind::Method: {
            const auto& method = static_cast<const MethodNode&>(link);
            Args all = evalArgs(in, method.args, 1);
            all.insert(all.begin(), base);
            traced = true;
            return in.callMethod(method.id, method.name, all, method.hasParens);
        }
        default: {
            const Value index = static_cast<const IndexNode&>(link).index->eval(in);
            return indexInto(in, base, index);
        }
    }
}

}  // namespace

Value evalPostfixChain(Interp& in, const Node& top) {
    const Spine<Node> spine(&top, [](const Node& link) -> const Node* {
        const Node& base = baseOf(link);
        return isPostfix(base) ? &base : nullptr;
    });
    // Each link counts as a level of recursion would: a long chain that a
    // loop evaluates again still reads the clock of the time budget.
    in.work(spine.size() * Interp::kElementWork);
    // Top down: each call's arguments, before anything below it.
    std::vector<Args> callArgs(spine.size());
    for (std::size_t i = 0; i < spine.size(); ++i) {
        if (spine[i].kind != NodeKind::Call)
            continue;
        try {
            callArgs[i] = evalArgs(in, static_cast<const CallNode&>(spine[i]).args);
        } catch (EvalError& e) {
            traceCallsAbove(e, spine, i);
            throw;
        }
    }
    Value value;
    try {
        value = baseOf(spine.bottom()).eval(in);
    } catch (EvalError& e) {
        traceCallsAbove(e, spine, spine.size());
        throw;
    }
    // Bottom up: each link on the value below it.
    for (std::size_t i = spine.size(); i-- > 0;) {
        bool traced = false;
        try {
            value = applyLink(in, spine[i], value, callArgs[i], traced);
        } catch (EvalError& e) {
            if (traced)
                addTrace(e, spine[i]);
            traceCallsAbove(e, spine, i);
            throw;
        }
        callArgs[i] = Args();
    }
    return value;
}

}  // namespace vnx::script
