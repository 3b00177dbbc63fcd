// The interpreter's state: types, variables, globals, functions, control
// flow and the limits for untrusted scripts; plus the services the evaluator
// and the library share (calls with their error texts, to_string, equality).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "admin/script/Ast.h"
#include "admin/script/Function.h"
#include "admin/script/Memory.h"
#include "admin/script/Names.h"
#include "admin/script/Stack.h"
#include "admin/script/StackGuard.h"
#include "admin/script/Types.h"
#include "admin/script/Value.h"

namespace vnx::script {

// What one engine may use. The call depth, steps and time are per call from
// the host (time spent in host functions included); the memory is what the
// script's data holds at any moment.
struct Limits {
    unsigned maxCallDepth = 1000;
    std::uint64_t maxSteps = 50'000'000;       // per host call; 0: no limit
    std::chrono::milliseconds maxDuration{0};  // per host call; 0: no limit
    std::size_t maxMemory = 128u << 20;        // bytes; 0: no limit
};

enum class Flow : std::uint8_t { Normal, Break, Continue, Return };

struct FunctionSet {
    std::vector<FunctionPtr> fns;
    Value value;  // the one function, or an OverloadSet of all
};

class Interp {
public:
    Interp();
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    TypeRegistry types;
    Names names;
    Stack stack;
    std::unordered_map<NameId, Value> globals;
    std::unordered_map<NameId, FunctionSet> functions;
    std::map<std::pair<const TypeDesc*, const TypeDesc*>, FunctionPtr> userConversions;
    Flow flow = Flow::Normal;
    Value returnValue;
    Limits limits;
    std::function<void(const std::string&)> output;
    // `this` for a function stored in an object's attribute and called as a
    // method of that object.
    std::vector<Value> implicitThis;

    // What the host gave the engine (functions, globals, type conversions
    // and names), to return to later: a harness that runs many unrelated
    // scripts keeps one engine instead of building one for each.
    struct Baseline {
        std::unordered_map<NameId, Value> globals;
        std::unordered_map<NameId, FunctionSet> functions;
        std::map<std::pair<const TypeDesc*, const TypeDesc*>, FunctionPtr> userConversions;
        std::size_t names = 0;
        std::size_t memory = 0;
        std::unordered_set<const Function*> closures;
    };
    Baseline baseline() const;
    // Drops everything scripts made since the baseline was taken: their
    // variables, globals, functions, conversions and names, and what these
    // left holding one another (functions made since, should the host still
    // hold one, keep nothing they captured).
    void restore(const Baseline& b);

    // Evaluation of a text on behalf of the host (a fresh budget for this
    // entry) and on behalf of the script's own `eval`.
    Value evalFromHost(const std::string& source, const std::string& fileName);
    Value evalText(const std::string& source, const std::string& fileName);

    // An argument list for one call, taken from the lists earlier calls
    // gave back (with their room), and given back when the call is over:
    // calls allocate no lists of their own.
    class ArgsLease {
    public:
        explicit ArgsLease(Interp& in) : in_(in) {
            if (!in.spareArgs_.empty()) {
                args = std::move(in.spareArgs_.back());
                in.spareArgs_.pop_back();
            }
        }
        ~ArgsLease() {
            args.clear();
            if (args.capacity() <= kSpareArgsRoom && in_.spareArgs_.size() < kSpareArgsLists)
                in_.spareArgs_.push_back(std::move(args));
        }
        ArgsLease(const ArgsLease&) = delete;
        ArgsLease& operator=(const ArgsLease&) = delete;
        Args args;

    private:
        Interp& in_;
    };

    // Names.
    // Throws "Can not find object: name".
    Value lookup(NameId id) {
        if (Value* v = stack.find(id))
            return *v;
        return lookupBeyondStack(id);
    }
    Value* findVariable(NameId id) {
        if (Value* v = stack.find(id))
            return v;
        return findGlobal(id);
    }
    const FunctionSet* findFunctions(NameId id) const;
    const FunctionSet* findFunctions(const std::string& name) {
        return findFunctions(names.intern(name));
    }
    void addFunction(const std::string& name, FunctionPtr f);
    void declare(NameId id, Value v);  // throws "Variable redefined"
    Value constant(const std::string& name, Value v);

    // Calls, reporting failures the way each syntax does.
    Value callValue(const Value& fn, const Args& args, const std::string& name);
    // The same where the callee is an expression: its source text names it
    // in an error (and is read only then).
    Value callValue(const Value& fn, const Args& args, const Node& callee);
    Value callMethod(NameId id, const std::string& name, const Args& args, bool hasParens);
    // Operators and library internals: throws DispatchFailure when nothing fits.
    Value callByName(const std::string& name, const Args& args);
    Value callByName(NameId id, const Args& args);
    // A callback from a library function (for_each, map...): as `name(args)`.
    Value callBack(const Value& fn, const Args& args, const char* name = "func");

    // Services.
    const TypeDesc* typeOf(const Value& v) const { return vnx::script::typeOf(types, v); }
    std::string typeName(const Value& v) const;
    std::string formatParams(const Args& args, bool dot) const;
    std::string toString(const Value& v);
    // `a == b`; with `lenient`, values without a `==` compare unequal.
    bool equals(const Value& a, const Value& b, bool lenient);
    bool isCallable(const Value& fn, const Args& args);
    Value exceptionValue(const std::string& typeName, const std::string& what);
    // An interpreter error as a script value of type eval_error.
    Value evalErrorValue(const EvalError& e);

    // Limits.
    // The memory budget ran out: ends this host call (every later step fails
    // too) and returns the error text.
    std::string memoryExhausted();
    std::size_t memoryInUse() const { return memory_->live; }
    // Time the host spent waiting for the user (a modal prompt shown by a
    // host function) is given back to the running call's time budget, and
    // to the shared budget it runs against, if any.
    void excludeFromTimeBudget(std::chrono::steady_clock::duration waited) {
        deadline_ += waited;
        if (shared_) {
            shared_->deadline += waited;
            shared_->waited += waited;
        }
    }
    // A time budget that successive calls from the host share besides their
    // own (Engine::SharedTime): calls that begin while one is set end at the
    // earlier of their own deadline and the shared one.
    struct SharedBudget {
        std::chrono::steady_clock::time_point deadline;
        std::chrono::milliseconds size{0};  // named when it ends a call
        std::chrono::steady_clock::duration waited{0};
    };
    // The reason a LimitError gives when a shared budget of `size` ends.
    static std::string sharedTimeExhausted(std::chrono::milliseconds size);
    // Sets the shared budget (null: none) and returns the one set before.
    SharedBudget* setSharedBudget(SharedBudget* budget) {
        std::swap(budget, shared_);
        return budget;
    }
    // A host function returned. One host call (a toolkit call on a long
    // text, say) can take longer than thousands of steps, so the clock of
    // the time budget is read now rather than at the next step check.
    void hostCallReturned() {
        if (hasDeadline_)
            checkTime();
    }
    void step() {
        if (++steps_ >= nextCheck_)
            checkBudget();
    }
    // Work done within one step (bytes scanned or copied, elements visited)
    // by the engine or a library function: now and then the clock of the
    // time budget is read, so that a long operation ends soon after the
    // time is up, however few steps it takes.
    // What visiting one element of a container or a table counts as.
    static constexpr std::size_t kElementWork = 64;
    void work(std::size_t units) {
        work_ += units;
        if (work_ >= kWorkPerClockRead)
            checkTime();
    }
    // One level of a native recursion (an expression inside an expression,
    // a call inside a call): the native stack is checked, and the level
    // counts as work, so that a deep expression which a loop evaluates
    // again at every step still reads the clock of the time budget.
    void descend() {
        StackGuard::check();
        work(kElementWork);
    }
    class CallDepth {
    public:
        explicit CallDepth(Interp& in);
        ~CallDepth() { --in_.depth_; }
        CallDepth(const CallDepth&) = delete;
        CallDepth& operator=(const CallDepth&) = delete;

    private:
        Interp& in_;
    };
    // One call from the host: its own step and time budget, restored after.
    class HostEntry {
    public:
        explicit HostEntry(Interp& in);
        ~HostEntry();
        HostEntry(const HostEntry&) = delete;
        HostEntry& operator=(const HostEntry&) = delete;

    private:
        Interp& in_;
        std::uint64_t steps_, nextCheck_, budgetEnd_;
        std::chrono::steady_clock::time_point deadline_;
        bool hasDeadline_;
        std::chrono::milliseconds sharedSize_;
        std::optional<std::string> exhausted_;
        Flow flow_;
        MemoryScope scope_;
    };

private:
    Value lookupBeyondStack(NameId id);
    // Lets go of what the functions the scripts made hold (captured
    // variables, bound arguments), but for those in `keep`, then of the
    // containers nothing outside them refers to: cycles no one can reach.
    void releaseCycles(const std::unordered_set<const Function*>& keep);
    Value* findGlobal(NameId id);
    static constexpr std::size_t kWorkPerClockRead = std::size_t{1} << 20;
    void checkBudget();
    void checkTime();
    std::string timeExhausted() const;
    void rebuildSet(FunctionSet& set);
    Value attributeCall(std::size_t attrArgs, const Args& args,
                        const std::vector<FunctionPtr>& fns);

    std::uint64_t steps_ = 0;
    std::uint64_t nextCheck_ = 0;
    std::uint64_t budgetEnd_ = 0;
    std::size_t work_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    bool hasDeadline_ = false;
    // The size of the shared budget whose deadline is `deadline_`; zero
    // when the deadline is the call's own.
    std::chrono::milliseconds sharedSize_{0};
    SharedBudget* shared_ = nullptr;
    std::optional<std::string> exhausted_;  // why the budget ended
    unsigned depth_ = 0;
    std::shared_ptr<MemoryAccount> memory_;
    static constexpr std::size_t kSpareArgsLists = 64;
    static constexpr std::size_t kSpareArgsRoom = 16;
    std::vector<Args> spareArgs_;
};

void installLibrary(Interp& in);

}  // namespace vnx::script
