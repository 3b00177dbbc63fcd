// Calls, member access, lambdas, function and class definitions.
#include "admin/script/Dispatch.h"
#include "admin/script/EvalSupport.h"

namespace vnx::script {

using ArgsLease = Interp::ArgsLease;

namespace {

std::vector<ParamSpec> specsFor(const std::vector<Param>& params) {
    std::vector<ParamSpec> out;
    out.reserve(params.size());
    for (const Param& p : params) {
        // Untyped parameters accept any value, and typed ones match by type name.
        out.push_back(p.typeName.empty() ? ParamSpec::any() : ParamSpec::named(p.typeName));
    }
    return out;
}

ScriptFunction::Definition definitionFor(const Node& owner, const std::vector<Param>& params,
                                         const Node* body, const Node* guard) {
    ScriptFunction::Definition d;
    // The function keeps its Program alive, because body and guard are raw pointers into that
    // program's tree. shared_from_this requires the program to be owned by a shared_ptr.
    d.program = owner.program->shared_from_this();
    d.body = body;
    d.guard = guard;
    d.params = specsFor(params);
    for (const Param& p : params)
        d.paramIds.push_back(p.id);
    return d;
}

}  // namespace

Value CallNode::eval(Interp& in) const {
    in.descend();
    // Long postfix chains are walked iteratively by evalPostfixChain, which keeps this same order:
    // arguments first, then the callee.
    if (chain >= kLongChain)
        return evalPostfixChain(in, *this);
    ArgsLease lease(in);
    Args& args = lease.args;
    args.reserve(this->args.size());
    // Arguments are evaluated left to right, before the callee expression.
    for (const NodePtr& a : this->args)
        args.push_back(a->eval(in));
    try {
        // A callee that is a plain name is looked up directly, and its name is passed for
        // messages.
        if (calleeName)
            return in.callValue(in.lookup(calleeName->id), args, calleeName->name);
        return in.callValue(callee->eval(in), args, *callee);
    } catch (EvalError& e) {
        // Errors raised in the callee or the call itself gain a frame at this call.
        addTrace(e, *this);
        throw;
    }
}

Value MethodNode::eval(Interp& in) const {
    in.descend();
    if (chain >= kLongChain)
        return evalPostfixChain(in, *this);
    ArgsLease lease(in);
    Args& all = lease.args;
    all.reserve(args.size() + 1);
    // The receiver is evaluated first and occupies the first argument slot, ahead of the explicit
    // arguments.
    all.push_back(object->eval(in));
    for (const NodePtr& a : args)
        all.push_back(a->eval(in));
    try {
        return in.callMethod(id, name, all, hasParens);
    } catch (EvalError& e) {
        addTrace(e, *this);
        throw;
    }
}

Value LambdaNode::eval(Interp& in) const {
    ScriptFunction::Definition d = definitionFor(*this, params, body.get(), nullptr);
    d.isLambda = true;
    // Captured names are looked up when the lambda expression is evaluated, not when the lambda is
    // later called.
    for (const auto& [id, name] : captures)
        d.captures.emplace_back(id, in.lookup(id));
    return Value::function(std::make_shared<ScriptFunction>(std::move(d)));
}

Value DefNode::eval(Interp& in) const {
    std::vector<Param> all;
    // A class member gets an implicit first parameter named `this`. It is typed with the class for
    // methods, so dispatch selects by class, but left untyped for the constructor, whose name
    // equals the class name.
    if (!className.empty()) {
        Param self;
        self.name = "this";
        self.id = in.names.intern("this");
        if (name != className)
            self.typeName = className;
        all.push_back(std::move(self));
    }
    all.insert(all.end(), params.begin(), params.end());
    ScriptFunction::Definition d = definitionFor(*this, all, body.get(), guard.get());
    d.annotation = annotation;
    d.isMethod = !className.empty() && name != className;
    auto f = std::make_shared<ScriptFunction>(std::move(d));
    // The constructor is registered wrapped in a ConstructorFunction under the class name.
    if (!className.empty() && name == className) {
        in.addFunction(name, std::make_shared<ConstructorFunction>(className, std::move(f)));
    } else {
        in.addFunction(name, std::move(f));
    }
    return Value::voidValue();
}

Value AttrDeclNode::eval(Interp& in) const {
    if (const FunctionSet* set = in.findFunctions(name)) {
        // Declaring an attribute is idempotent. The scan over existing overloads is charged to the
        // work budget, and an attribute function for the same class under this name stops the scan
        // without adding another.
        in.work(set->fns.size() * Interp::kElementWork);
        for (const FunctionPtr& f : set->fns) {
            if (f->kind() == Function::Kind::Attribute &&
                f->params().front().typeName == className) {
                return Value::voidValue();
            }
        }
    }
    in.addFunction(name, std::make_shared<AttributeFunction>(className, name));
    return Value::voidValue();
}

Value ClassNode::eval(Interp& in) const {
    // Members are evaluated in order, registering their functions and attributes, and the class
    // expression itself is void.
    for (const NodePtr& m : members)
        m->eval(in);
    return Value::voidValue();
}

}  // namespace vnx::script
