/*
 * Implements the callable kinds declared in Function.h. Function::call checks arity, then argument
 * types (arithmetic conversions allowed), then the guard, and only then runs invoke(); native
 * functions skip the guard, and overload sets hand the whole call to dispatch(). Script functions
 * bind captures and parameters into a new stack frame and run a body node, native functions pass
 * possibly converted arguments to a stored callable, and bound, attribute and constructor
 * functions rebuild the argument list or make an instance before calling another function. Each
 * constructor charges the object's size to the running script's memory account, and the destructor
 * gives that charge back.
 */
#include "admin/script/Function.h"

#include "admin/script/Dispatch.h"
#include "admin/script/Interp.h"

namespace vnx::script {

namespace {

// The arguments as the parameters receive them: `args` itself when none
// changes, else `converted`, filled here.
const Args& prepare(Interp& in, const std::vector<ParamSpec>& params, const Args& args,
                    Args& converted) {
    // Finds the first position whose argument does not already fit its parameter exactly; every
    // argument before it is passed on untouched.
    std::size_t i = 0;
    for (; i < params.size() && i < args.size(); ++i) {
        if (params[i].kind != ParamSpec::Kind::Any && !paramExact(in, params[i], args[i])) {
            break;
        }
    }
    // When every position up to the shorter list matched, no copy is made. Example: params (Any,
    // Number) and args (1, "x") where "x" is not exact stop at i = 1, so only position 1 is
    // converted.
    if (i >= params.size() || i >= args.size())
        return args;
    // Copies the whole list, including extra arguments beyond the parameters, and converts from
    // the mismatch onward; the caller owns `converted` because the returned reference may point
    // into it.
    converted = args;
    for (; i < params.size() && i < args.size(); ++i)
        converted[i] = convertArg(in, params[i], args[i]);
    return converted;
}

// The type get_param_types shows for a parameter.
const TypeDesc* paramType(Interp& in, const ParamSpec& p) {
    // Named falls back to the dynamic type when its name is not a registered type.
    switch (p.kind) {
        case ParamSpec::Kind::Any:
            return in.types.find("Object");
        case ParamSpec::Kind::Number:
            return in.types.find("Number");
        case ParamSpec::Kind::Exact:
            return p.type;
        case ParamSpec::Kind::Named: {
            const TypeDesc* t = in.types.find(p.typeName);
            return t ? t : in.types.dynamicType();
        }
    }
    // Reached only for a kind value outside the enumerators.
    return in.types.undefinedType();
}

// The allocation of a function object and its shared count.
constexpr std::size_t kObjectBytes = 48;
// What the allocator keeps beside each block it hands out.
constexpr std::size_t kBlockBytes = 16;

// Counts the vector's capacity rather than its size, plus the allocator's block overhead and the
// text of every type name.
std::size_t paramBytes(const std::vector<ParamSpec>& params) {
    std::size_t bytes = params.capacity() * sizeof(ParamSpec) + kBlockBytes;
    for (const ParamSpec& p : params)
        bytes += memory::textBytes(p.typeName);
    return bytes;
}

}  // namespace

// charged_ stays 0 when chargeMemory found no running script, so nothing was charged.
Function::~Function() {
    if (listed_)
        account_->closures.erase(this);
    memory::giveBack(account_, charged_);
}

// The total adds object, parameter and annotation bytes to `bytes`; charged_ records exactly what
// the destructor gives back, and a function is listed among closures only when an account exists.
void Function::chargeMemory(std::size_t bytes, bool holdsValues) {
    bytes += kObjectBytes + paramBytes(params_) + memory::textBytes(annotation_);
    if (holdsValues)
        bytes += memory::kListEntryBytes;
    account_ = memory::chargeFixed(bytes);
    if (account_) {
        charged_ = bytes;
        if (holdsValues) {
            account_->closures.insert(this);
            listed_ = true;
        }
    }
}

// The base holds no script values, so there is nothing to move.
void Function::releaseValues(std::vector<Value>&) const {}

std::vector<const TypeDesc*> Function::signature(Interp& in) const {
    // The result type comes first, shown as Object when none was set.
    std::vector<const TypeDesc*> types{returnType_ ? returnType_ : in.types.find("Object")};
    for (const ParamSpec& p : params_)
        types.push_back(paramType(in, p));
    return types;
}

bool Function::isScript() const {
    return kind() == Kind::Script || kind() == Kind::Constructor;
}

bool Function::acceptsTypes(Interp& in, const Args& args, bool allowArith) const {
    // With arity -1, only the leading arguments that have a ParamSpec are checked; any further
    // arguments are accepted as they are.
    if (arity_ >= 0 && args.size() != static_cast<std::size_t>(arity_))
        return false;
    for (std::size_t i = 0; i < params_.size() && i < args.size(); ++i) {
        if (!paramAccepts(in, params_[i], args[i], allowArith))
            return false;
    }
    return true;
}

bool Function::guardAccepts(Interp&, const Args&) const {
    return true;
}

// Each failed check throws its own dispatch exception, so the call site can tell a wrong count
// from a wrong type or a failed guard.
Value Function::call(Interp& in, const Args& args) const {
    if (arity_ >= 0 && args.size() != static_cast<std::size_t>(arity_))
        throw ArityMismatch{};
    if (!acceptsTypes(in, args, true))
        throw DispatchFailure{};
    if (!guardAccepts(in, args))
        throw GuardFailed{};
    return invoke(in, args);
}

// Script functions always take exactly as many arguments as they have parameters.
ScriptFunction::ScriptFunction(Definition d) : def_(std::move(d)) {
    arity_ = static_cast<int>(def_.params.size());
    params_ = def_.params;
    // A method also keeps a plain copy whose first parameter (`this`) is Any; that copy has
    // isMethod false, so building it does not recurse.
    if (def_.isMethod) {
        Definition plain = def_;
        plain.isMethod = false;
        if (!plain.params.empty())
            plain.params.front() = ParamSpec::any();
        plain_ = std::make_shared<ScriptFunction>(std::move(plain));
    }
    // Captures make the function hold values, so only a function with captures is listed among the
    // account's closures.
    chargeMemory(sizeof(ScriptFunction) + paramBytes(def_.params) +
                     def_.paramIds.capacity() * sizeof(NameId) +
                     def_.captures.capacity() * sizeof(def_.captures.front()) +
                     memory::textBytes(def_.annotation),
                 !def_.captures.empty());
}

// Moving the captures out and clearing them leaves the function unable to run again, which
// releaseValues requires.
void ScriptFunction::releaseValues(std::vector<Value>& out) const {
    for (auto& capture : def_.captures)
        out.push_back(std::move(capture.second));
    def_.captures.clear();
}

std::vector<FunctionPtr> ScriptFunction::contained() const {
    if (plain_)
        return {plain_};
    return {};
}

Value ScriptFunction::call(Interp& in, const Args& args) const {
    return Function::call(in, args);
}

Value ScriptFunction::run(Interp& in, const Args& args, const Node* node) const {
    // The depth guard and the frame guard undo themselves when run returns or throws; captures are
    // declared first, then the parameters.
    Interp::CallDepth depth(in);
    Args converted;
    const Args& bound = prepare(in, params_, args, converted);
    FrameGuard frame(in.stack);
    for (const auto& [id, value] : def_.captures)
        in.stack.declare(id, value);
    for (std::size_t i = 0; i < def_.paramIds.size() && i < bound.size(); ++i) {
        in.stack.declare(def_.paramIds[i], bound[i]);
    }
    Value result = node->eval(in);
    // A `return` in the body sets in.flow; resetting it here stops the return at this call so the
    // caller's statements go on. A body that ends without `return` yields its own value.
    if (in.flow == Flow::Return) {
        in.flow = Flow::Normal;
        result = std::move(in.returnValue);
        in.returnValue = Value();
    }
    return result;
}

bool ScriptFunction::guardAccepts(Interp& in, const Args& args) const {
    if (!def_.guard)
        return true;
    // The guard runs in its own frame with the same bound arguments; only a bool true passes, and
    // every other result fails.
    const Value r = run(in, args, def_.guard);
    return r.is<bool>() && r.get<bool>();
}

Value ScriptFunction::invoke(Interp& in, const Args& args) const {
    return run(in, args, def_.body);
}

FunctionPtr ScriptFunction::guardFunction() const {
    if (!def_.guard)
        return nullptr;
    // The copy's body is the guard expression and it has no guard of its own, so calling it
    // evaluates the condition as an ordinary function.
    Definition g = def_;
    g.body = def_.guard;
    g.guard = nullptr;
    g.annotation.clear();
    return std::make_shared<ScriptFunction>(std::move(g));
}

bool ScriptFunction::sameSignature(const ScriptFunction& other) const {
    // Guarded definitions never count as the same. Equal arity means equal parameter counts here,
    // so indexing other.params_ stays in range.
    if (def_.guard || other.def_.guard || arity_ != other.arity_)
        return false;
    for (std::size_t i = 0; i < params_.size(); ++i) {
        // Only kind and type name are compared; Exact type pointers are not.
        if (params_[i].kind != other.params_[i].kind ||
            params_[i].typeName != other.params_[i].typeName) {
            return false;
        }
    }
    return true;
}

NativeFunction::NativeFunction(std::vector<ParamSpec> params, Impl impl, int arity)
    : impl_(std::move(impl)) {
    // The default -2 takes the arity from the parameter count; -1 keeps any number of arguments.
    arity_ = arity == -2 ? static_cast<int>(params.size()) : arity;
    params_ = std::move(params);
    chargeMemory(sizeof(NativeFunction));
}

// Unlike Function::call, a type mismatch throws BadCast and no guard is checked.
Value NativeFunction::call(Interp& in, const Args& args) const {
    if (arity_ >= 0 && args.size() != static_cast<std::size_t>(arity_))
        throw ArityMismatch{};
    if (!acceptsTypes(in, args, true))
        throw BadCast{};
    return invoke(in, args);
}

Value NativeFunction::invoke(Interp& in, const Args& args) const {
    Args converted;
    return impl_(in, prepare(in, params_, args, converted));
}

OverloadSet::OverloadSet(std::vector<FunctionPtr> fns) : fns_(std::move(fns)) {
    // The arity becomes -1 when the set is empty or its members disagree.
    arity_ = fns_.empty() ? -1 : fns_.front()->arity();
    for (const FunctionPtr& f : fns_) {
        if (f->arity() != arity_)
            arity_ = -1;
        // Only a set made entirely of natives passes its memo to dispatch.
        nativesOnly_ = nativesOnly_ && f->kind() == Kind::Native;
    }
    chargeMemory(sizeof(OverloadSet) + fns_.capacity() * sizeof(FunctionPtr));
}

Value OverloadSet::call(Interp& in, const Args& args) const {
    return dispatch(in, fns_, args, nativesOnly_ ? &memo_ : nullptr);
}

// Example: members returning Number with (String) and (Number) give (Number, Object); members of
// different arities give (Number) alone.
std::vector<const TypeDesc*> OverloadSet::signature(Interp& in) const {
    if (fns_.empty())
        return {};
    const TypeDesc* object = in.types.find("Object");
    std::vector<const TypeDesc*> types = fns_.front()->signature(in);
    bool sizesDiffer = false;
    for (std::size_t f = 1; f < fns_.size(); ++f) {
        const std::vector<const TypeDesc*> other = fns_[f]->signature(in);
        if (other.size() != types.size())
            sizesDiffer = true;
        for (std::size_t i = 0; i < types.size() && i < other.size(); ++i) {
            if (types[i] != other[i])
                types[i] = object;
        }
    }
    if (sizesDiffer)
        types.resize(1);
    return types;
}

bool OverloadSet::acceptsTypes(Interp& in, const Args& args, bool allowArith) const {
    for (const FunctionPtr& f : fns_) {
        if (f->acceptsTypes(in, args, allowArith))
            return true;
    }
    return false;
}

BoundFunction::BoundFunction(FunctionPtr target, Args bound)
    : target_(std::move(target)), bound_(std::move(bound)) {
    // Only placeholder positions count toward the arity, and each accepts any value; a target of
    // any arity makes this one take any number too.
    arity_ = 0;
    for (const Value& v : bound_) {
        if (v.is<Placeholder>()) {
            ++arity_;
            params_.push_back(ParamSpec::any());
        }
    }
    if (target_->arity() < 0)
        arity_ = -1;
    chargeMemory(sizeof(BoundFunction) + bound_.capacity() * sizeof(Value), !bound_.empty());
}

void BoundFunction::releaseValues(std::vector<Value>& out) const {
    for (Value& v : bound_)
        out.push_back(std::move(v));
    bound_.clear();
}

std::vector<const TypeDesc*> BoundFunction::signature(Interp& in) const {
    if (target_->arity() < 0)
        return {};
    const std::vector<const TypeDesc*> full = target_->signature(in);
    // bound_[i] stands for the target's parameter full[i + 1], after the result type.
    std::vector<const TypeDesc*> types{full.front()};
    for (std::size_t i = 0; i < bound_.size() && i + 1 < full.size(); ++i) {
        if (bound_[i].is<Placeholder>())
            types.push_back(full[i + 1]);
    }
    return types;
}

Value BoundFunction::invoke(Interp& in, const Args& args) const {
    Args full;
    full.reserve(bound_.size());
    std::size_t next = 0;
    // Example: bound (_, 10) called with (5) builds (5, 10). Too few or too many caller arguments
    // throw ArityMismatch.
    for (const Value& v : bound_) {
        if (v.is<Placeholder>()) {
            if (next >= args.size())
                throw ArityMismatch{};
            full.push_back(args[next++]);
        } else {
            full.push_back(v);
        }
    }
    if (next != args.size())
        throw ArityMismatch{};
    // Going through the target's call runs its own arity, type and guard checks on the full list.
    return target_->call(in, full);
}

AttributeFunction::AttributeFunction(std::string className, std::string attr)
    : attr_(std::move(attr)) {
    arity_ = 1;
    params_.push_back(ParamSpec::named(std::move(className)));
    chargeMemory(sizeof(AttributeFunction) + memory::textBytes(attr_));
}

Value AttributeFunction::invoke(Interp&, const Args& args) const {
    if (!args.front().is<DynObject>())
        throw BadCast{};
    MapData& attrs = args.front().get<DynObject>().attrs;
    auto it = attrs.find(attr_);
    // A missing attribute is created as undefined, and its entry is charged to the instance's
    // memory.
    if (it == attrs.end()) {
        it = attrs.emplace(attr_, Value::undefined()).first;
        memory::grow(args.front(), memory::entryBytes(attr_));
    }
    return it->second;
}

ConstructorFunction::ConstructorFunction(std::string className,
                                         std::shared_ptr<const ScriptFunction> body)
    : className_(std::move(className)), body_(std::move(body)) {
    // The instance supplies the body's first parameter, so the constructor takes one argument
    // fewer.
    arity_ = body_->arity() - 1;
    params_.assign(body_->params().begin() + 1, body_->params().end());
    chargeMemory(sizeof(ConstructorFunction) + memory::textBytes(className_));
}

Args ConstructorFunction::withThis(const Args& args, const Value& self) const {
    Args full;
    full.reserve(args.size() + 1);
    full.push_back(self);
    full.insert(full.end(), args.begin(), args.end());
    return full;
}

Value ConstructorFunction::call(Interp& in, const Args& args) const {
    return Function::call(in, args);
}

bool ConstructorFunction::guardAccepts(Interp& in, const Args& args) const {
    if (!body_->hasGuard())
        return true;
    // The guard sees a fresh instance, not the one invoke later builds.
    return body_->guardAccepts(in, withThis(args, makeValue(DynObject{className_})));
}

Value ConstructorFunction::invoke(Interp& in, const Args& args) const {
    Value self = makeValue(DynObject{className_});
    // The body's own result is discarded; the call returns the instance.
    body_->invoke(in, withThis(args, self));
    self->isReturn = true;
    return self;
}

bool ConstructorFunction::sameSignature(const ConstructorFunction& other) const {
    // Constructors match only when both the class name and the body's signature match.
    return className_ == other.className_ && body_->sameSignature(*other.body_);
}

}  // namespace vnx::script
