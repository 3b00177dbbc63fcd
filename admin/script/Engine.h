// The script engine as the administration code uses it: evaluate a hub's
// script, register the host's functions and types, call script functions
// back by name. No module loading, no files, no threads: hub scripts are
// untrusted, and the limits (call depth, steps, time, memory) end runaway
// scripts with a LimitError that no script code can catch.
//
// Errors reaching the host: EvalError (and LimitError) for the interpreter's
// own errors, ThrownValue for values thrown by the script, DispatchError and
// BadBoxedCast from script callables, and C++ exceptions raised by host
// functions, unchanged.
//
// Registering a host interface, in short (ServerAdminScript.cpp does this
// for the administration window):
//   Engine engine;
//   engine.setLimits(limits);                           // Limits in Interp.h
//   engine.addBaseClass<wxWindowBase, wxWindow>();      // direct pairs only
//   engine.addType<wxWindow>("wxWindow");               // its name in scripts
//   engine.setObjectBytes<wxString>([](const wxString& s) { return ...; });
//   engine.add("IsChecked", [](wxCheckBoxBase& box) { return box.IsChecked(); });
//   engine.add("GetControl", &Self::GetControl, this);  // bound to an object
//   using Exec1 = void (Self::*)(const std::string&);
//   engine.add("RemoteExec", static_cast<Exec1>(&Self::RemoteExec), this);
//       // one add per overload (by arity or by parameter types)
//   engine.add("StringTokenizer", &Self::StringTokenizer, this);  // returns a
//       // std::unique_ptr: the script owns the object
//   engine.add("DeleteStringTokenizer", &Self::DeleteStringTokenizer, this);
//       // takes a Nullable<wxStringTokenizer>: null is let through
//   engine.addMethod<wxComboBox>("Clear", &wxItemContainer::Clear);  // inherited
//   engine.eval(scriptText, "__EVAL__");
//   engine.callNamed("buttonClicked", name);  // a script function, never evaluated
//   {
//       Engine::SharedTime chain(engine, size, left);  // calls share `left`
//       engine.callNamed("answerArrived", result);
//   }
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "admin/script/Errors.h"
#include "admin/script/HostBinding.h"
#include "admin/script/Interp.h"
#include "admin/script/Value.h"

namespace vnx::script {

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void setLimits(const Limits& limits);
    const Limits& limits() const;
    // Bytes the script's data holds now, as counted against Limits::maxMemory.
    std::size_t memoryInUse() const;
    // Where print() and puts() write (standard output by default).
    void setOutput(std::function<void(const std::string&)> output);

    // Runs top-level code; returns the value of its last statement. The
    // source name appears in parse errors and traces ("__EVAL__" is the
    // anonymous one).
    Value eval(const std::string& code, const std::string& sourceName = "__EVAL__");

    // Host functions: free functions, lambdas, member functions (the object
    // comes first: obj.F(x) or F(obj, x)) and member functions bound to an
    // object. Several functions may share a name (overloads by arity and by
    // parameter type).
    template <typename F>
    void add(const std::string& name, F f) {
        addFunction(name, binding::make(*in_, std::move(f)));
    }
    template <typename M, typename C>
    void add(const std::string& name, M member, C* object) {
        addFunction(name, binding::make(*in_, member, object));
    }
    // A member function (possibly inherited) whose object parameter is an Obj.
    template <typename Obj, typename M>
    void addMethod(const std::string& name, M member) {
        addFunction(name, binding::makeMethod<Obj>(*in_, member));
    }
    void addFunction(const std::string& name, FunctionPtr f);
    void addGlobal(const std::string& name, const Value& v);

    // A host type under a script name; pointers and values of it then carry
    // that name.
    template <typename T>
    void addType(const std::string& name) {
        TypeDesc* t = const_cast<TypeDesc*>(in_->types.addHostType(typeid(T), name));
        binding::registerCopy<T>(*t);
        in_->constant(name + "_type", makeValue(TypeInfoData{t}));
    }
    // What an object of a host type costs the script while a script value
    // holds one that the script owns (a value it got, or an object handed
    // over by a smart pointer): charged to the memory budget like a string.
    template <typename T, typename F>
    void setObjectBytes(F bytes) {
        TypeDesc* t = const_cast<TypeDesc*>(in_->types.hostType(typeid(T)));
        t->bytes = [bytes](const void* p) -> std::size_t {
            return bytes(*static_cast<const T*>(p));
        };
    }
    // A direct base/derived pair: a Derived pointer passes where a Base one is
    // expected, and a Base pointer is tried as a Derived one (checked against
    // the real object). Pairs do not chain.
    template <typename Base, typename Derived>
    void addBaseClass() {
        const TypeDesc* b = in_->types.hostType(typeid(Base));
        const TypeDesc* d = in_->types.hostType(typeid(Derived));
        in_->types.addConversion(
            d, b, {[](void* p) -> void* { return static_cast<Base*>(static_cast<Derived*>(p)); }});
        in_->types.addConversion(b, d, {[](void* p) -> void* {
                                     if constexpr (std::is_polymorphic_v<Base>) {
                                         return dynamic_cast<Derived*>(static_cast<Base*>(p));
                                     } else {
                                         return static_cast<Derived*>(static_cast<Base*>(p));
                                     }
                                 }});
    }

    // A script function as a C++ callable taking A...: throws BadBoxedCast
    // when the value is no function or a single function of another arity.
    // The callable throws DispatchError when no overload accepts the
    // arguments or a guard refuses them.
    template <typename... A>
    std::function<Value(const A&...)> function(const Value& fn) {
        FunctionPtr f = callable(fn, sizeof...(A), typeid(std::function<void(const A&...)>));
        return [this, f](const A&... args) { return callChecked(f, {box(args)...}); };
    }
    // Looks `expression` up (usually a function name) and calls the result.
    // The text is evaluated: never pass text from outside (see callNamed).
    template <typename... A>
    Value call(const std::string& expression, const A&... args) {
        return function<A...>(eval(expression))(args...);
    }
    // What a plain identifier names at top level (a top-level variable, a
    // global or a function), found without evaluating anything: safe for
    // names that come from outside, such as a callback named by a hub.
    // Throws EvalError "Can not find object: NAME" when the text is not an
    // identifier or names nothing.
    Value lookup(const std::string& name);
    // lookup(name) called with the arguments, as function<A...> does.
    template <typename... A>
    Value callNamed(const std::string& name, const A&... args) {
        return function<A...>(lookup(name))(args...);
    }

    // Values.
    template <typename T>
    Value box(const T& v) {
        if constexpr (std::is_same_v<T, Value>) {
            return v;
        } else if constexpr (std::is_array_v<T>) {
            return Value::string(std::string(v));
        } else {
            return binding::result<const T&>(*in_, v);
        }
    }
    template <typename T>
    T cast(const Value& v) {
        try {
            return binding::argument<T>(*in_, v);
        } catch (const BadCast&) {
            throw BadBoxedCast(typeid(Value), typeid(T));
        }
    }
    std::string typeName(const Value& v) const;
    // Text for a log line: to_string of the value, or its type name.
    std::string describe(const Value& v);

    Interp& interp() { return *in_; }

    // While one lives, the clock of the time budget stands still: a host
    // function that waits for the user (a modal prompt) does not use up the
    // script's time, nor that of a SharedTime it runs under. Nested calls
    // into the engine meanwhile have their own budgets, as always, and run
    // under no SharedTime but one of their own.
    class UserWait {
    public:
        explicit UserWait(Engine& engine)
            : in_(*engine.in_),
              start_(std::chrono::steady_clock::now()),
              shared_(in_.setSharedBudget(nullptr)) {}
        ~UserWait() {
            in_.setSharedBudget(shared_);
            in_.excludeFromTimeBudget(std::chrono::steady_clock::now() - start_);
        }
        UserWait(const UserWait&) = delete;
        UserWait& operator=(const UserWait&) = delete;

    private:
        Interp& in_;
        std::chrono::steady_clock::time_point start_;
        Interp::SharedBudget* shared_;
    };

    // A time budget that successive calls from the host share, besides each
    // call's own: the callbacks that a peer's answers set off one after the
    // other, say, which each stay within their own budget however long the
    // chain runs. While one lives, the calls made into the engine end at
    // the earlier of their own deadline and `left` from its start ("...
    // time budget of `size` ms shared by successive calls exhausted"); when
    // it goes, the time they took, waits for the user excluded, is taken
    // from `left`, which may then be zero or less.
    class SharedTime {
    public:
        SharedTime(Engine& engine, std::chrono::milliseconds size,
                   std::chrono::steady_clock::duration& left)
            : in_(*engine.in_), left_(left), start_(std::chrono::steady_clock::now()) {
            budget_.deadline = start_ + left;
            budget_.size = size;
            previous_ = in_.setSharedBudget(&budget_);
        }
        ~SharedTime() {
            in_.setSharedBudget(previous_);
            const auto used = std::chrono::steady_clock::now() - start_ - budget_.waited;
            if (used.count() > 0)
                left_ -= used;
        }
        SharedTime(const SharedTime&) = delete;
        SharedTime& operator=(const SharedTime&) = delete;

    private:
        Interp& in_;
        std::chrono::steady_clock::duration& left_;
        std::chrono::steady_clock::time_point start_;
        Interp::SharedBudget budget_;
        Interp::SharedBudget* previous_ = nullptr;
    };

private:
    FunctionPtr callable(const Value& fn, std::size_t arity, const std::type_info& target);
    Value callChecked(const FunctionPtr& f, const Args& args);

    std::unique_ptr<Interp> in_;
};

}  // namespace vnx::script
