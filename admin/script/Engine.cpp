#include "admin/script/Engine.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>

#include "core/SanitizedHeap.h"

namespace vnx::script {

Engine::Engine() : in_(std::make_unique<Interp>()) {}

Engine::~Engine() {
    in_.reset();
    // A script may have held its whole memory budget in many small blocks:
    // hand the freed pages back to the system, not only to the allocator.
    // Under a sanitizer its own allocator holds the heap and the C
    // library's arenas were never set up: trimming them then faults when
    // engines end on several threads at once.
#if !VNX_SANITIZED_HEAP
    malloc_trim(0);
#endif
}

void Engine::setLimits(const Limits& limits) {
    in_->limits = limits;
}
const Limits& Engine::limits() const {
    return in_->limits;
}
std::size_t Engine::memoryInUse() const {
    return in_->memoryInUse();
}
void Engine::setOutput(std::function<void(const std::string&)> output) {
    in_->output = std::move(output);
}

Value Engine::eval(const std::string& code, const std::string& sourceName) {
    return in_->evalFromHost(code, sourceName);
}

namespace {
bool isIdentifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s.front())))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return c == '_' || std::isalnum(static_cast<unsigned char>(c));
    });
}
}  // namespace

Value Engine::lookup(const std::string& name) {
    NameId id = 0;
    if (isIdentifier(name) && in_->names.find(name, id)) {
        if (Value* v = in_->findVariable(id))
            return *v;
        if (const FunctionSet* set = in_->findFunctions(id))
            return set->value;
    }
    // Text that is no identifier is not repeated: it may come from outside
    // and end up in a log line.
    throw EvalError("Can not find object: " + (isIdentifier(name) ? name : std::string("?")));
}

void Engine::addFunction(const std::string& name, FunctionPtr f) {
    in_->addFunction(name, std::move(f));
}

void Engine::addGlobal(const std::string& name, const Value& v) {
    in_->globals[in_->names.intern(name)] = v;
}

std::string Engine::typeName(const Value& v) const {
    return in_->typeName(v);
}

std::string Engine::describe(const Value& v) {
    try {
        Interp::HostEntry entry(*in_);
        return in_->toString(v);
    } catch (...) {
        return in_->typeName(v);
    }
}

FunctionPtr Engine::callable(const Value& fn, std::size_t arity, const std::type_info& target) {
    if (!fn || !fn.is<FunctionPtr>())
        throw BadBoxedCast(typeid(Value), target);
    const FunctionPtr& f = fn.get<FunctionPtr>();
    if (f->kind() != Function::Kind::Overloads && f->arity() >= 0 &&
        static_cast<std::size_t>(f->arity()) != arity) {
        throw BadBoxedCast(typeid(Function), target);
    }
    return f;
}

Value Engine::callChecked(const FunctionPtr& f, const Args& args) {
    Interp::HostEntry entry(*in_);
    std::vector<FunctionPtr> candidates = f->contained();
    if (f->kind() != Function::Kind::Overloads)
        candidates = {f};
    Value result;
    try {
        result = dispatch(*in_, candidates, args);
    } catch (const DispatchFailure&) {
        throw DispatchError();
    } catch (const ArityMismatch&) {
        throw DispatchError();
    } catch (const GuardFailed&) {
        throw DispatchError();
    } catch (const BadCast&) {
        throw DispatchError();
    }
    if (in_->flow == Flow::Break || in_->flow == Flow::Continue) {
        const bool isBreak = in_->flow == Flow::Break;
        in_->flow = Flow::Normal;
        throw EvalError(isBreak ? "Unexpected `break` statement outside of a loop"
                                : "Unexpected `continue` statement outside of a loop");
    }
    return result;
}

}  // namespace vnx::script
