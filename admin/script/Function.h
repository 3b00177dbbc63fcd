// Callable script values: functions defined in script, native (library and
// host) functions, overload sets, bound functions and class members.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin/script/Names.h"
#include "admin/script/Value.h"

namespace vnx::script {

class Interp;
struct Node;
struct Program;

// What a parameter accepts.
struct ParamSpec {
    enum class Kind : std::uint8_t {
        Any,     // every value (an untyped script parameter)
        Number,  // every arithmetic value
        Exact,   // values of `type`, or convertible to it
        Named,   // a typed script parameter: a registered type or a class name
    };
    Kind kind = Kind::Any;
    const TypeDesc* type = nullptr;
    std::string typeName;
    bool mutableRef = false;   // rejects const values
    bool nonNullHost = false;  // rejects null host pointers

    static ParamSpec any() { return {}; }
    static ParamSpec number() {
        ParamSpec p;
        p.kind = Kind::Number;
        return p;
    }
    static ParamSpec exact(const TypeDesc* t, bool isMutable = false) {
        ParamSpec p;
        p.kind = Kind::Exact;
        p.type = t;
        p.mutableRef = isMutable;
        return p;
    }
    static ParamSpec named(std::string name) {
        ParamSpec p;
        p.kind = Kind::Named;
        p.typeName = std::move(name);
        return p;
    }
};

using Args = std::vector<Value>;

class Function {
public:
    enum class Kind { Script, Native, Overloads, Bound, Attribute, Constructor };

    virtual ~Function();
    virtual Kind kind() const = 0;

    int arity() const { return arity_; }  // -1: any number of arguments
    const std::vector<ParamSpec>& params() const { return params_; }
    virtual bool hasGuard() const { return false; }
    virtual FunctionPtr guardFunction() const { return nullptr; }
    virtual std::vector<FunctionPtr> contained() const { return {}; }
    virtual std::string annotation() const { return annotation_; }
    void setAnnotation(std::string text) { annotation_ = std::move(text); }
    // The result type first, then one type per parameter (get_param_types);
    // "Object" stands for any type.
    virtual std::vector<const TypeDesc*> signature(Interp& in) const;
    // The result type when known; null means any ("Object").
    const TypeDesc* returnType() const { return returnType_; }
    void setReturnType(const TypeDesc* t) { returnType_ = t; }
    // Defined in script: dispatch tries these after the native ones.
    bool isScript() const;

    // A call of this one function with its own checks. Throws the internal
    // dispatch exceptions (see Dispatch.h) that the call site turns into the
    // interpreter's error for its syntax.
    virtual Value call(Interp& in, const Args& args) const;

    // The argument types fit (exactly or through a registered conversion;
    // numbers of another kind too when allowArith).
    virtual bool acceptsTypes(Interp& in, const Args& args, bool allowArith) const;
    virtual bool guardAccepts(Interp& in, const Args& args) const;
    // The body, after the checks above passed.
    virtual Value invoke(Interp& in, const Args& args) const = 0;
    // Moves the script values the function holds (captured variables, bound
    // arguments) to `out`: its engine is ending, and it can never run
    // again. What they held of one another can then go.
    virtual void releaseValues(std::vector<Value>& out) const;

protected:
    // Charges what the function holds (`bytes` besides its parameters and
    // annotation) to the memory budget of the script that made it, if a
    // script is running; given back when the function goes. Throws
    // LimitError when it does not fit. A function that `holdsValues` is
    // listed among the account's closures (MemoryAccount) while it lives.
    void chargeMemory(std::size_t bytes, bool holdsValues = false);

    int arity_ = 0;
    std::vector<ParamSpec> params_;
    const TypeDesc* returnType_ = nullptr;
    std::string annotation_;

private:
    std::shared_ptr<MemoryAccount> account_;
    std::size_t charged_ = 0;
    bool listed_ = false;  // among the account's closures
};

// `def` and `fun`.
class ScriptFunction : public Function {
public:
    struct Definition {
        std::shared_ptr<const Program> program;  // keeps the nodes alive
        const Node* body = nullptr;
        const Node* guard = nullptr;
        std::vector<NameId> paramIds;
        std::vector<ParamSpec> params;
        std::vector<std::pair<NameId, Value>> captures;
        std::string annotation;
        bool isLambda = false;
        bool isMethod = false;  // `def Type::name`: `this` comes first
    };
    explicit ScriptFunction(Definition d);

    Kind kind() const override { return Kind::Script; }
    bool hasGuard() const override { return def_.guard != nullptr; }
    FunctionPtr guardFunction() const override;
    std::string annotation() const override { return def_.annotation; }
    // A method wraps the plain function of its body (`this` untyped).
    std::vector<FunctionPtr> contained() const override;
    Value call(Interp& in, const Args& args) const override;
    bool guardAccepts(Interp& in, const Args& args) const override;
    Value invoke(Interp& in, const Args& args) const override;
    void releaseValues(std::vector<Value>& out) const override;
    // Same signature as another definition: redefining it is an error.
    bool sameSignature(const ScriptFunction& other) const;
    const Definition& definition() const { return def_; }

private:
    // Binds the parameters (and captures) into a new frame and runs `node`.
    Value run(Interp& in, const Args& args, const Node* node) const;
    // Mutable for releaseValues alone.
    mutable Definition def_;
    FunctionPtr plain_;  // set for methods
};

// Library and host functions.
class NativeFunction : public Function {
public:
    using Impl = std::function<Value(Interp&, const Args&)>;
    NativeFunction(std::vector<ParamSpec> params, Impl impl, int arity = -2);

    Kind kind() const override { return Kind::Native; }
    Value call(Interp& in, const Args& args) const override;
    Value invoke(Interp& in, const Args& args) const override;

private:
    Impl impl_;
};

// What a set of native functions remembers of its last call with one
// argument: the first candidate that takes that argument's type (and
// constness) exactly, where the next such call starts (see dispatch()).
struct DispatchMemo {
    const TypeDesc* type = nullptr;
    bool isConst = false;
    std::size_t index = 0;
};

// Several functions under one name.
class OverloadSet : public Function {
public:
    explicit OverloadSet(std::vector<FunctionPtr> fns);
    Kind kind() const override { return Kind::Overloads; }
    std::vector<FunctionPtr> contained() const override { return fns_; }
    std::string annotation() const override { return "Multiple method dispatch function wrapper."; }
    // Types the members agree on; "Object" where they differ; only the
    // result type when their arities differ.
    std::vector<const TypeDesc*> signature(Interp& in) const override;
    Value call(Interp& in, const Args& args) const override;
    bool acceptsTypes(Interp& in, const Args& args, bool allowArith) const override;
    Value invoke(Interp& in, const Args& args) const override { return call(in, args); }

private:
    std::vector<FunctionPtr> fns_;
    bool nativesOnly_ = true;  // no guards, no parameters named by text
    mutable DispatchMemo memo_;
};

// bind(f, _, 10): fixed arguments and `_` placeholders filled by the caller.
class BoundFunction : public Function {
public:
    BoundFunction(FunctionPtr target, Args bound);
    Kind kind() const override { return Kind::Bound; }
    std::vector<FunctionPtr> contained() const override { return {target_}; }
    // The target's result type and the types of the `_` positions; nothing
    // for a target of any arity.
    std::vector<const TypeDesc*> signature(Interp& in) const override;
    Value invoke(Interp& in, const Args& args) const override;
    void releaseValues(std::vector<Value>& out) const override;

private:
    FunctionPtr target_;
    mutable Args bound_;  // mutable for releaseValues alone
};

// `attr name` of a class: reads (and creates) the attribute of an instance.
class AttributeFunction : public Function {
public:
    AttributeFunction(std::string className, std::string attr);
    Kind kind() const override { return Kind::Attribute; }
    Value invoke(Interp& in, const Args& args) const override;

private:
    std::string attr_;
};

// `def Class::Class(...)`: makes an instance and runs the body on it.
class ConstructorFunction : public Function {
public:
    ConstructorFunction(std::string className, std::shared_ptr<const ScriptFunction> body);
    Kind kind() const override { return Kind::Constructor; }
    std::vector<FunctionPtr> contained() const override { return {body_}; }
    bool hasGuard() const override { return body_->hasGuard(); }
    std::string annotation() const override { return body_->annotation(); }
    Value call(Interp& in, const Args& args) const override;
    bool guardAccepts(Interp& in, const Args& args) const override;
    Value invoke(Interp& in, const Args& args) const override;
    bool sameSignature(const ConstructorFunction& other) const;

private:
    Args withThis(const Args& args, const Value& self) const;
    std::string className_;
    std::shared_ptr<const ScriptFunction> body_;
};

}  // namespace vnx::script
