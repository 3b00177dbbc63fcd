/*
 * Implements the script engine's core: teardown and baseline restore that release reference cycles
 * scripts left behind, text evaluation, name lookup, function registration into overload sets, and
 * step, time and memory budgets. The budgets share `exhausted_` and `nextCheck_`: `step()` calls
 * `checkBudget` once `steps_` reaches `nextCheck_`, and once a reason is stored, `nextCheck_` is
 * set to zero so every later step throws the same `LimitError`. `HostEntry` saves these fields,
 * installs a fresh budget for one host call and puts the saved ones back when it is destroyed.
 */
#include "admin/script/Interp.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "admin/script/Dispatch.h"
#include "admin/script/Errors.h"
#include "admin/script/Parser.h"
#include "admin/script/StackGuard.h"

namespace vnx::script {

// With `budgetEnd_` at its maximum and no deadline, steps run outside any `HostEntry` only reach
// `checkBudget` every 1024 steps, and no limit fires there.
Interp::Interp()
    : nextCheck_(1024),
      budgetEnd_(std::numeric_limits<std::uint64_t>::max()),
      memory_(memory::newAccount()) {
    memory_->owner = this;
    // Each text is flushed at once, so script output appears while the script is still running.
    output = [](const std::string& text) {
        std::cout << text;
        std::cout.flush();
    };
    installLibrary(*this);
}

Interp::~Interp() {
    // What the engine holds goes first. What the scripts left holding one
    // another then goes too (a vector holding itself, a closure kept in a
    // vector it captured): no one can reach it any more, but counted
    // handles alone would keep it, and the account, for as long as the
    // process lives. Functions cannot run without their engine, so what
    // they captured is let go of; containers the host still holds stay.
    stack = Stack();
    implicitThis.clear();
    returnValue = Value();
    globals.clear();
    functions.clear();
    userConversions.clear();
    spareArgs_.clear();
    // An empty keep set means every script-made function lets go of its captures; `restore`
    // instead keeps the baseline's functions.
    releaseCycles({});
    // Values the host still holds give their charge back to an account
    // without a budget.
    memory_->owner = nullptr;
}

// Copies the three tables whole; `closures` records the functions alive now, so a later `restore`
// leaves their captures alone.
Interp::Baseline Interp::baseline() const {
    return {globals, functions, userConversions, names.size(), memory_->live, memory_->closures};
}

void Interp::restore(const Baseline& b) {
    stack = Stack();
    implicitThis.clear();
    flow = Flow::Normal;
    returnValue = Value();
    globals = b.globals;
    functions = b.functions;
    userConversions = b.userConversions;
    // Names interned after the baseline are dropped, along with the ids they were given.
    names.truncate(b.names);
    releaseCycles(b.closures);
    // What lasts as long as the engine (names, table entries) went with the
    // rest.
    memory_->live = b.memory;
}

// The inner block ends before `breakCycles`, so the released values are already gone when it looks
// for unreachable containers.
void Interp::releaseCycles(const std::unordered_set<const Function*>& keep) {
    {
        // Moved out first, released after: releasing may end functions,
        // which leave the list.
        std::vector<Value> captured;
        for (const Function* f : memory_->closures) {
            if (keep.count(f) == 0)
                f->releaseValues(captured);
        }
    }
    memory::breakCycles(*memory_);
}

// The parse interns identifiers into `names`, the same table that lookups use. A top-level
// `return` ends the text with its value, and `flow` is reset. `break` and `continue` stay in
// `flow` for the caller to handle.
Value Interp::evalText(const std::string& source, const std::string& fileName) {
    std::shared_ptr<Program> program = parseProgram(names, source, fileName);
    Value result = program->root->eval(*this);
    if (flow == Flow::Return) {
        flow = Flow::Normal;
        result = returnValue;
        returnValue = Value();
    }
    return result;
}

Value Interp::evalFromHost(const std::string& source, const std::string& fileName) {
    HostEntry entry(*this);
    Value result = evalText(source, fileName);
    // `flow` is reset before the throw. A stray `break` or `continue` at the top level of a host
    // text is an error rather than being silently swallowed.
    if (flow == Flow::Break || flow == Flow::Continue) {
        const bool isBreak = flow == Flow::Break;
        flow = Flow::Normal;
        throw EvalError(isBreak ? "Unexpected `break` statement outside of a loop"
                                : "Unexpected `continue` statement outside of a loop");
    }
    return result;
}

Value* Interp::findGlobal(NameId id) {
    auto g = globals.find(id);
    return g == globals.end() ? nullptr : &g->second;
}

// Search order: globals, then function names, then `this`. `this` is tried only inside a method
// call, so a global named `this` shadows it.
Value Interp::lookupBeyondStack(NameId id) {
    if (Value* v = findGlobal(id))
        return *v;
    auto f = functions.find(id);
    // A name whose function list is empty counts as undefined, both here and in `findFunctions`.
    if (f != functions.end() && !f->second.fns.empty())
        return f->second.value;
    if (!implicitThis.empty() && names.text(id) == "this")
        return implicitThis.back();
    throw EvalError("Can not find object: " + names.text(id));
}

const FunctionSet* Interp::findFunctions(NameId id) const {
    auto f = functions.find(id);
    return f == functions.end() || f->second.fns.empty() ? nullptr : &f->second;
}

// A lone function is stored as itself. Two or more are wrapped in an `OverloadSet` built from the
// whole list, and this is rebuilt after each addition.
void Interp::rebuildSet(FunctionSet& set) {
    if (set.fns.size() == 1) {
        set.value = Value::function(set.fns.front());
    } else {
        set.value = Value::function(std::make_shared<OverloadSet>(set.fns));
    }
}

namespace {
// Only two script functions, or two constructors, can clash. Any other pairing counts as a
// different definition, so same-signature native functions can coexist.
bool sameDefinition(const Function& a, const Function& b) {
    if (a.kind() == Function::Kind::Script && b.kind() == Function::Kind::Script) {
        return static_cast<const ScriptFunction&>(a).sameSignature(
            static_cast<const ScriptFunction&>(b));
    }
    if (a.kind() == Function::Kind::Constructor && b.kind() == Function::Kind::Constructor) {
        return static_cast<const ConstructorFunction&>(a).sameSignature(
            static_cast<const ConstructorFunction&>(b));
    }
    return false;
}
}  // namespace

void Interp::addFunction(const std::string& name, FunctionPtr f) {
    const NameId id = names.intern(name);
    auto it = functions.find(id);
    if (it == functions.end()) {
        // A new name's entry in the table, with its value's box; it lasts
        // as long as the engine.
        constexpr std::size_t kSetBytes = 160;
        // Charged once for each new name. Nothing here gives it back.
        memory::chargeFixed(kSetBytes);
        it = functions.emplace(id, FunctionSet{}).first;
    }
    FunctionSet& set = it->second;
    // The duplicate scan below visits every existing overload, so it counts as that much work.
    work(set.fns.size() * kElementWork);
    for (const FunctionPtr& existing : set.fns) {
        if (sameDefinition(*existing, *f))
            throw EvalError("Function redefined '" + name + "'");
    }
    insertSorted(set.fns, std::move(f));
    rebuildSet(set);
}

// Only the innermost scope is checked, so an inner block may shadow an outer variable.
void Interp::declare(NameId id, Value v) {
    if (stack.inCurrentScope(id))
        throw EvalError("Variable redefined '" + names.text(id) + "'");
    stack.declare(id, std::move(v));
}

// Marks the value itself const, then overwrites any global of that name without complaint.
Value Interp::constant(const std::string& name, Value v) {
    v->isConst = true;
    globals[names.intern(name)] = v;
    return v;
}

std::string Interp::typeName(const Value& v) const {
    return typeOf(v)->name;
}

// With args of types A and B and `dot` false, the result is "(A, B)". With `dot` true it is
// "(A).(B)". A single argument with `dot` true gives "(A).()", and an empty list gives "()". The
// final resize strips the trailing ", ".
std::string Interp::formatParams(const Args& args, bool dot) const {
    std::string list;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].isConst())
            list += "const ";
        list += typeName(args[i]);
        if (i == 0 && dot) {
            list += ").(";
            if (args.size() == 1)
                list += ", ";
        } else {
            list += ", ";
        }
    }
    if (list.size() >= 2)
        list.resize(list.size() - 2);
    return "(" + list + ")";
}

// Strings pass through without dispatch. Every other value goes through the script-level
// `to_string`, so user overloads apply.
std::string Interp::toString(const Value& v) {
    if (v.is<std::string>())
        return v.get<std::string>();
    // Containers and pairs nest: their texts are made by recursion.
    descend();
    const Args args{v};
    Value s;
    try {
        s = callByName("to_string", args);
    } catch (const DispatchFailure&) {
        throw EvalError("Error with function dispatch with function 'to_string'",
                        formatParams(args, false));
    }
    if (!s.is<std::string>())
        throw EvalError("to_string did not return a string");
    return s.get<std::string>();
}

// Two numbers compare through `numCompare`, and two strings compare directly, charging work for
// the shorter length. Everything else dispatches to `==`, and a result that is not `true` counts
// as unequal.
bool Interp::equals(const Value& a, const Value& b, bool lenient) {
    if (a.isNumber() && b.isNumber()) {
        return numCompare(NumOp::Equal, a.get<Number>(), b.get<Number>());
    }
    if (a.is<std::string>() && b.is<std::string>()) {
        const std::string& x = a.get<std::string>();
        const std::string& y = b.get<std::string>();
        work(std::min(x.size(), y.size()));
        return x == y;
    }
    descend();
    const Args args{a, b};
    try {
        Value r = callByName("==", args);
        return r.is<bool>() && r.get<bool>();
    } catch (const DispatchFailure&) {
        if (lenient)
            return false;
        throw EvalError("Can not find appropriate '==' operator.", formatParams(args, false));
    }
}

// An overload set is checked member by member; any other function is checked alone. A negative
// arity skips the argument-count test.
bool Interp::isCallable(const Value& fn, const Args& args) {
    if (!fn.is<FunctionPtr>())
        return false;
    const FunctionPtr& f = fn.get<FunctionPtr>();
    std::vector<FunctionPtr> candidates = f->contained();
    if (f->kind() != Function::Kind::Overloads)
        candidates = {f};
    for (const FunctionPtr& c : candidates) {
        const int a = c->arity();
        if (a >= 0 && static_cast<std::size_t>(a) != args.size())
            continue;
        if (c->acceptsTypes(*this, args, false) && c->guardAccepts(*this, args))
            return true;
    }
    return false;
}

Value Interp::exceptionValue(const std::string& typeName, const std::string& what) {
    ExceptionData e;
    e.type = types.exceptionType(typeName);
    e.what = what;
    return makeValue(std::move(e), false, true);
}

Value Interp::evalErrorValue(const EvalError& e) {
    ExceptionData data;
    data.type = types.exceptionType("eval_error");
    data.what = e.what();
    // A copy of the interpreter error rides along with its text.
    data.evalError = std::make_shared<EvalError>(e);
    return makeValue(std::move(data), false, true);
}

// Example: `maxSteps` 5000 gives checks at 1024, 2048, 3072, 4096 and then min(5120, 5000) = 5000.
// The budget is therefore found exhausted at exactly step 5000.
void Interp::checkBudget() {
    // Once spent, the budget stays spent for this host call: every later step
    // (in a finally block, a catch clause, an outer loop) fails the same way.
    if (!exhausted_) {
        if (limits.maxSteps != 0 && steps_ >= budgetEnd_) {
            exhausted_ =
                "Evaluation step budget of " + std::to_string(limits.maxSteps) + " steps exhausted";
        } else if (hasDeadline_ && std::chrono::steady_clock::now() >= deadline_) {
            exhausted_ = timeExhausted();
        }
    }
    if (exhausted_) {
        // A zero `nextCheck_` sends every following step back here to rethrow.
        nextCheck_ = 0;
        throw LimitError(*exhausted_);
    }
    nextCheck_ = steps_ + 1024;
    if (limits.maxSteps != 0)
        nextCheck_ = std::min(nextCheck_, budgetEnd_);
}

void Interp::checkTime() {
    // Resetting `work_` spaces clock reads by `kWorkPerClockRead` units of work. Steps are not
    // checked here.
    work_ = 0;
    if (!exhausted_ && hasDeadline_ && std::chrono::steady_clock::now() >= deadline_)
        exhausted_ = timeExhausted();
    if (exhausted_) {
        nextCheck_ = 0;
        throw LimitError(*exhausted_);
    }
}

std::string Interp::sharedTimeExhausted(std::chrono::milliseconds size) {
    return "Evaluation time budget of " + std::to_string(size.count()) +
           " ms shared by successive calls exhausted";
}

std::string Interp::timeExhausted() const {
    // A positive `sharedSize_` means the shared deadline is the one in force, so the shared
    // message is used.
    if (sharedSize_.count() > 0)
        return sharedTimeExhausted(sharedSize_);
    return "Evaluation time budget of " + std::to_string(limits.maxDuration.count()) +
           " ms exhausted";
}

// Does not throw; the caller throws with the returned text. The next step then throws `LimitError`
// too.
std::string Interp::memoryExhausted() {
    exhausted_ =
        "Evaluation memory budget of " + std::to_string(limits.maxMemory) + " bytes exhausted";
    nextCheck_ = 0;
    return *exhausted_;
}

Interp::CallDepth::CallDepth(Interp& in) : in_(in) {
    // The depth is raised before the test and lowered again on failure. The destructor does not
    // run when a constructor throws.
    if (++in_.depth_ > in_.limits.maxCallDepth) {
        --in_.depth_;
        throw LimitError("Call depth limit of " + std::to_string(in_.limits.maxCallDepth) +
                         " exceeded");
    }
    try {
        // `descend` can throw (native stack or time budget), and the depth raised above must then
        // be undone.
        in_.descend();
    } catch (...) {
        --in_.depth_;
        throw;
    }
}

Interp::HostEntry::HostEntry(Interp& in)
    : in_(in),
      steps_(in.steps_),
      nextCheck_(in.nextCheck_),
      budgetEnd_(in.budgetEnd_),
      deadline_(in.deadline_),
      hasDeadline_(in.hasDeadline_),
      sharedSize_(in.sharedSize_),
      exhausted_(in.exhausted_),
      flow_(in.flow),
      scope_(in.memory_) {
    // The native stack is checked before any budget field is replaced.
    StackGuard::check();
    in.steps_ = 0;
    in.budgetEnd_ =
        in.limits.maxSteps != 0 ? in.limits.maxSteps : std::numeric_limits<std::uint64_t>::max();
    in.hasDeadline_ = in.limits.maxDuration.count() > 0;
    in.deadline_ = std::chrono::steady_clock::now() + in.limits.maxDuration;
    in.sharedSize_ = std::chrono::milliseconds(0);
    // The shared deadline is used when the call has none of its own, or when the shared one is
    // earlier. Example: an own 500 ms against a shared deadline 200 ms away means the shared
    // deadline wins, and `sharedSize_` names it in the error.
    if (in.shared_ && (!in.hasDeadline_ || in.shared_->deadline < in.deadline_)) {
        in.hasDeadline_ = true;
        in.deadline_ = in.shared_->deadline;
        in.sharedSize_ = in.shared_->size;
    }
    // A call starts unexhausted even if an enclosing call ran out; the enclosing reason comes back
    // in the destructor.
    in.exhausted_.reset();
    in.nextCheck_ = std::min<std::uint64_t>(in.budgetEnd_, 1024);
    in.flow = Flow::Normal;
}

Interp::HostEntry::~HostEntry() {
    // Putting back `exhausted_` and `nextCheck_` keeps an exhausted outer call failing at its next
    // step.
    in_.steps_ = steps_;
    in_.nextCheck_ = nextCheck_;
    in_.budgetEnd_ = budgetEnd_;
    in_.deadline_ = deadline_;
    in_.hasDeadline_ = hasDeadline_;
    in_.sharedSize_ = sharedSize_;
    in_.exhausted_ = exhausted_;
    in_.flow = flow_;
}

}  // namespace vnx::script
