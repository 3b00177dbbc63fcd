// Literals, names, declarations, containers and statement sequences.
#include "admin/script/EvalSupport.h"
#include "admin/script/StackGuard.h"

namespace vnx::script {

// Frames stop at kMaxFrames, so deep recursion cannot grow an error without bound. Nodes without a
// program are labelled "__EVAL__". The lock yields null when the Program is not owned by a
// shared_ptr, and in that case the frame holds no program.
void addTrace(EvalError& e, const Node& n) {
    if (e.callStack().size() >= EvalError::kMaxFrames)
        return;
    const std::string file = n.program ? n.program->fileName : std::string("__EVAL__");
    std::shared_ptr<const Program> program;
    if (n.program)
        program = n.program->weak_from_this().lock();
    e.addFrame({file, n.line, n.column, std::move(program), &n});
}

void storeThroughLink(const Box& target, const Number& n) {
    // Writes a number back into the string character it was read from, through the CharLink that
    // indexValue attaches. The cast keeps only a char's worth of the bits, and an index past the
    // string's current end is ignored.
    auto& s = std::get<std::string>(target.link->owner->v);
    if (target.link->index < s.size())
        s[target.link->index] = static_cast<char>(n.bits);
}

Value runStatements(Interp& in, const std::vector<NodePtr>& statements) {
    // An empty sequence yields void; otherwise the result is the last executed statement's value.
    if (statements.empty())
        return Value::voidValue();
    Value last;
    for (const NodePtr& s : statements) {
        // Each statement is charged one step of the time budget before it runs.
        in.step();
        try {
            last = s->eval(in);
        } catch (EvalError& e) {
            // An EvalError gains a frame at the statement that raised it.
            addTrace(e, *s);
            throw;
        }
        // Any jump stops the sequence, and flow is left set for the enclosing loop, switch or
        // function to consume.
        if (in.flow != Flow::Normal)
            break;
    }
    return last;
}

Value ConstantNode::eval(Interp&) const {
    return value;
}

Value InterpolatedStringNode::eval(Interp& in) const {
    in.descend();
    std::string out;
    for (const Part& p : parts) {
        if (p.expr) {
            const std::string piece = in.toString(p.expr->eval(in));
            // Memory is required for each expression piece before it is appended.
            memory::require(out.size() + piece.size());
            out += piece;
        } else {
            out += p.text;
        }
    }
    return makeValue(std::move(out), false, true);
}

Value IdNode::eval(Interp& in) const {
    return in.lookup(id);
}

Value VarDeclNode::eval(Interp& in) const {
    // `global x` reuses an existing global, so redeclaring it keeps its value. A local declaration
    // always makes a fresh undefined variable.
    if (isGlobal) {
        auto it = in.globals.find(id);
        if (it != in.globals.end())
            return it->second;
        Value v = Value::undefined();
        in.globals[id] = v;
        return v;
    }
    Value v = Value::undefined();
    in.declare(id, v);
    return v;
}

Value VectorLitNode::eval(Interp& in) const {
    in.descend();
    VectorData out;
    out.reserve(elements.size());
    for (const NodePtr& e : elements)
        out.push_back(copyForStore(e->eval(in)));
    return makeValue(std::move(out), false, true);
}

Value MapLitNode::eval(Interp& in) const {
    in.descend();
    MapData out;
    for (const auto& [keyNode, valueNode] : entries) {
        const Value key = keyNode->eval(in);
        // Keys must be strings. A repeated key keeps the value of its later entry.
        if (!key.is<std::string>()) {
            throw EvalError("Map keys must be strings", in.formatParams({key}, false));
        }
        out[key.get<std::string>()] = copyForStore(valueNode->eval(in));
    }
    return makeValue(std::move(out), false, true);
}

Value RangeLitNode::eval(Interp& in) const {
    in.descend();
    const Value a = from->eval(in);
    const Value b = to->eval(in);
    if (!a.isNumber() || !b.isNumber()) {
        throw EvalError("Can not find appropriate '<=' operator.", in.formatParams({a, b}, false));
    }
    VectorData out;
    Number i = a.get<Number>();
    const Number last = b.get<Number>();
    const Number one = Number::of<int>(1);
    // The range is inclusive: 1 and 3 give [1, 2, 3], and a start above the end gives an empty
    // vector.
    while (numCompare(NumOp::LessEq, i, last)) {
        in.step();
        // Memory for elements is required in blocks of 4096, at sizes 0, 4096, 8192 and so on.
        if (out.size() % 4096 == 0)
            memory::requireElements(out.size() + 4096);
        out.push_back(Value::number(i));
        const Number nextValue = numCompound(NumOp::Add, i, one);
        // A range ending at the kind's largest value would otherwise loop forever. When adding one
        // no longer increases i, the loop stops.
        if (!numCompare(NumOp::Greater, nextValue, i))
            break;  // wrapped around
        i = nextValue;
    }
    return makeValue(std::move(out), false, true);
}

Value BlockNode::eval(Interp& in) const {
    // Each statement inside is a step, which reads the clock often enough.
    StackGuard::check();
    // Declarations made in the block are popped when it exits, including on a throw.
    ScopeGuard scope(in.stack);
    return runStatements(in, statements);
}

Value FileNode::eval(Interp& in) const {
    // A file opens no scope, so its top-level declarations remain in the current one.
    return runStatements(in, statements);
}

}  // namespace vnx::script
