// Templates that turn ordinary C++ functions, member functions and lambdas
// into script functions: arguments converted from script values by the C++
// parameter types, results boxed back.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "admin/script/Dispatch.h"
#include "admin/script/Function.h"
#include "admin/script/Interp.h"

namespace vnx::script {

// A host-object parameter that also admits a null pointer (a release
// function that ignores null, say). Plain `T*` and `T&` parameters refuse
// null: the call fails with "Error calling function" and no host code runs.
template <typename T>
struct Nullable {
    T* ptr = nullptr;
    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
};

// Memory a host function keeps for the running script after it returns (a
// queued log line, a message box waiting to be shown, a request waiting to
// be sent): charged to that script's memory budget for as long as the holder
// lives, so a script cannot make its host hold more than its budget allows.
// Made while no script runs, it charges nothing. Destroying it gives the
// charge back; like the engine's values, it belongs to the thread the engine
// runs on (hand the bytes to another thread, not the holder).
class HeldMemory {
public:
    HeldMemory() = default;
    // Throws LimitError, which ends the script's run, when the bytes do not
    // fit in what is left of its budget.
    explicit HeldMemory(std::size_t bytes);
    ~HeldMemory();
    HeldMemory(HeldMemory&& other) noexcept;
    HeldMemory& operator=(HeldMemory&& other) noexcept;
    HeldMemory(const HeldMemory&) = delete;
    HeldMemory& operator=(const HeldMemory&) = delete;

    std::size_t bytes() const { return bytes_; }

private:
    std::shared_ptr<MemoryAccount> account_;
    std::size_t bytes_ = 0;
};

// For a host function whose work grows with its input (copying,
// enciphering, searching a long text): reports `units` (about one per byte)
// to the running script's time budget. Called every megabyte or so, it ends
// the run with a LimitError soon after the time is up instead of running on.
// Does nothing while no script runs.
void reportWork(std::size_t units);

}  // namespace vnx::script

namespace vnx::script::binding {

template <typename T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

// Smart pointers a host function returns: the script shares the object's
// ownership, and it goes when the last script value referring to it does.
template <typename T>
struct IsOwning : std::false_type {};
template <typename T>
struct IsOwning<std::shared_ptr<T>> : std::true_type {
    using Object = T;
};
template <typename T, typename D>
struct IsOwning<std::unique_ptr<T, D>> : std::true_type {
    using Object = T;
};

template <typename T>
struct IsNullable : std::false_type {};
template <typename T>
struct IsNullable<Nullable<T>> : std::true_type {
    using Object = T;
};

template <typename T>
constexpr bool isNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

template <typename T>
constexpr bool isHostClass =
    std::is_class_v<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, Value> &&
    !std::is_same_v<T, VectorData> && !std::is_same_v<T, MapData> &&
    !std::is_same_v<T, FunctionPtr> && !IsNullable<T>::value && !IsOwning<T>::value;

template <typename T>
const TypeDesc* hostType(Interp& in) {
    return in.types.hostType(typeid(T));
}

// A host object argument as T*, after dispatch converted it to T's type.
template <typename T>
T* hostPointer(Interp& in, const Value& v) {
    if (!v.is<HostData>())
        throw BadCast{};
    const HostData& h = v.get<HostData>();
    if (h.type != hostType<T>(in) || !h.ptr)
        throw BadCast{};
    return static_cast<T*>(h.ptr);
}

// What a parameter of C++ type P accepts.
template <typename P>
ParamSpec paramSpec(Interp& in) {
    using B = Bare<P>;
    constexpr bool mutableRef =
        std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
    if constexpr (std::is_same_v<B, Value>) {
        return ParamSpec::any();
    } else if constexpr (std::is_same_v<B, bool>) {
        return ParamSpec::exact(in.types.boolType());
    } else if constexpr (isNumber<B>) {
        return ParamSpec::exact(in.types.numberType(NumKindOf<B>::value));
    } else if constexpr (std::is_same_v<B, std::string>) {
        return ParamSpec::exact(in.types.stringType(), mutableRef);
    } else if constexpr (std::is_same_v<B, VectorData>) {
        return ParamSpec::exact(in.types.vectorType(), mutableRef);
    } else if constexpr (std::is_same_v<B, MapData>) {
        return ParamSpec::exact(in.types.mapType(), mutableRef);
    } else if constexpr (std::is_same_v<B, FunctionPtr>) {
        return ParamSpec::exact(in.types.functionType());
    } else if constexpr (std::is_pointer_v<B>) {
        ParamSpec p = ParamSpec::exact(hostType<std::remove_cv_t<std::remove_pointer_t<B>>>(in));
        p.nonNullHost = true;
        return p;
    } else if constexpr (IsNullable<B>::value) {
        return ParamSpec::exact(hostType<std::remove_cv_t<typename IsNullable<B>::Object>>(in));
    } else {
        static_assert(isHostClass<B>, "unsupported parameter type");
        ParamSpec p = ParamSpec::exact(hostType<B>(in));
        p.nonNullHost = true;
        return p;
    }
}

// The argument for a parameter of C++ type P.
template <typename P>
decltype(auto) argument(Interp& in, const Value& v) {
    using B = Bare<P>;
    if constexpr (std::is_same_v<B, Value>) {
        return (v);
    } else if constexpr (std::is_same_v<B, bool>) {
        if (!v.is<bool>())
            throw BadCast{};
        return v.get<bool>();
    } else if constexpr (isNumber<B>) {
        if (!v.isNumber())
            throw BadCast{};
        return v.get<Number>().as<B>();
    } else if constexpr (std::is_same_v<B, std::string> || std::is_same_v<B, VectorData> ||
                         std::is_same_v<B, MapData> || std::is_same_v<B, FunctionPtr>) {
        if (!v.is<B>())
            throw BadCast{};
        return (v.get<B>());
    } else if constexpr (std::is_pointer_v<B>) {
        return hostPointer<std::remove_cv_t<std::remove_pointer_t<B>>>(in, v);
    } else if constexpr (IsNullable<B>::value) {
        using T = typename IsNullable<B>::Object;
        if (!v.is<HostData>() || v.get<HostData>().type != hostType<std::remove_cv_t<T>>(in))
            throw BadCast{};
        return B{static_cast<T*>(v.get<HostData>().ptr)};
    } else {
        return (*hostPointer<B>(in, v));
    }
}

template <typename T>
void registerCopy(TypeDesc& d) {
    if constexpr (std::is_copy_constructible_v<T>) {
        d.copy = [](const void* p) -> std::shared_ptr<void> {
            return std::make_shared<T>(*static_cast<const T*>(p));
        };
    }
}

// A C++ value as a script value.
template <typename R>
Value result(Interp& in, R&& r) {
    using B = Bare<R>;
    if constexpr (std::is_same_v<B, Value>) {
        return r;
    } else if constexpr (std::is_same_v<B, bool>) {
        return Value::boolean(r);
    } else if constexpr (isNumber<B>) {
        return makeValue(Number::of<B>(r), false, true);
    } else if constexpr (std::is_same_v<B, std::string>) {
        return makeValue(std::string(r), false, true);
    } else if constexpr (std::is_same_v<B, const char*> || std::is_same_v<B, char*>) {
        return makeValue(std::string(r ? r : ""), false, true);
    } else if constexpr (std::is_same_v<B, VectorData> || std::is_same_v<B, MapData>) {
        return makeValue(B(r), false, true);
    } else if constexpr (std::is_same_v<B, FunctionPtr>) {
        return Value::function(r);
    } else if constexpr (std::is_pointer_v<B>) {
        using T = std::remove_cv_t<std::remove_pointer_t<B>>;
        HostData h;
        h.type = hostType<T>(in);
        h.ptr = const_cast<T*>(r);
        return makeValue(std::move(h), false, true);
    } else if constexpr (IsOwning<B>::value) {
        // Shared, not copied, when the script copies the value: it behaves
        // like a pointer the script holds.
        using T = typename IsOwning<B>::Object;
        std::shared_ptr<T> object = std::forward<R>(r);
        HostData h;
        h.type = hostType<std::remove_cv_t<T>>(in);
        h.ptr = const_cast<std::remove_cv_t<T>*>(object.get());
        h.owner = std::const_pointer_cast<std::remove_cv_t<T>>(std::move(object));
        return makeValue(std::move(h), false, true);
    } else if constexpr (std::is_lvalue_reference_v<R> &&
                         (!std::is_const_v<std::remove_reference_t<R>> ||
                          !std::is_copy_constructible_v<B>)) {
        // A mutable reference is a handle to the host's own object.
        HostData h;
        h.type = hostType<B>(in);
        h.ptr = const_cast<B*>(&r);
        return makeValue(std::move(h), false, true);
    } else {
        // Values and const references become a copy the script owns.
        static_assert(isHostClass<B>, "unsupported result type");
        HostData h;
        h.type = hostType<B>(in);
        auto owned = std::make_shared<B>(std::forward<R>(r));
        h.ptr = owned.get();
        h.owner = std::move(owned);
        h.isPointer = false;
        registerCopy<B>(*const_cast<TypeDesc*>(h.type));
        return makeValue(std::move(h), false, true);
    }
}

// The script type of a C++ result type (null: shown as "Object").
template <typename R>
const TypeDesc* resultType(Interp& in) {
    using B = Bare<R>;
    if constexpr (std::is_void_v<B>) {
        return in.types.voidType();
    } else if constexpr (std::is_same_v<B, Value>) {
        return nullptr;
    } else if constexpr (std::is_same_v<B, bool>) {
        return in.types.boolType();
    } else if constexpr (isNumber<B>) {
        return in.types.numberType(NumKindOf<B>::value);
    } else if constexpr (std::is_same_v<B, std::string> || std::is_same_v<B, const char*> ||
                         std::is_same_v<B, char*>) {
        return in.types.stringType();
    } else if constexpr (std::is_same_v<B, VectorData>) {
        return in.types.vectorType();
    } else if constexpr (std::is_same_v<B, MapData>) {
        return in.types.mapType();
    } else if constexpr (std::is_same_v<B, FunctionPtr>) {
        return in.types.functionType();
    } else if constexpr (std::is_pointer_v<B>) {
        return hostType<std::remove_cv_t<std::remove_pointer_t<B>>>(in);
    } else if constexpr (IsOwning<B>::value) {
        return hostType<std::remove_cv_t<typename IsOwning<B>::Object>>(in);
    } else {
        return hostType<B>(in);
    }
}

// The host function's time counts against the script's time budget: the
// clock is read when it returns.
template <typename R, typename... P, typename F, std::size_t... I>
Value call(Interp& in, F& f, const Args& a, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        f(argument<P>(in, a[I])...);
        in.hostCallReturned();
        return Value::voidValue();
    } else {
        Value r = result<R>(in, f(argument<P>(in, a[I])...));
        in.hostCallReturned();
        return r;
    }
}

// A native function calling f(P...) -> R.
template <typename R, typename... P, typename F>
FunctionPtr makeTyped(Interp& in, F f) {
    std::vector<ParamSpec> specs{paramSpec<P>(in)...};
    auto impl = [f](Interp& in, const Args& a) mutable -> Value {
        return call<R, P...>(in, f, a, std::index_sequence_for<P...>{});
    };
    auto fn = std::make_shared<NativeFunction>(std::move(specs), std::move(impl));
    fn->setReturnType(resultType<R>(in));
    return fn;
}

template <typename R, typename... P>
FunctionPtr make(Interp& in, R (*f)(P...)) {
    return makeTyped<R, P...>(in, [f](P... p) -> R { return f(std::forward<P>(p)...); });
}
template <typename R, typename... P>
FunctionPtr make(Interp& in, R (*f)(P...) noexcept) {
    return makeTyped<R, P...>(in, [f](P... p) -> R { return f(std::forward<P>(p)...); });
}

// Member functions take the object first (never null).
template <typename R, typename C, typename... P>
FunctionPtr make(Interp& in, R (C::*m)(P...)) {
    return makeTyped<R, C&, P...>(in,
                                  [m](C& c, P... p) -> R { return (c.*m)(std::forward<P>(p)...); });
}
template <typename R, typename C, typename... P>
FunctionPtr make(Interp& in, R (C::*m)(P...) const) {
    return makeTyped<R, const C&, P...>(
        in, [m](const C& c, P... p) -> R { return (c.*m)(std::forward<P>(p)...); });
}
template <typename R, typename C, typename... P>
FunctionPtr make(Interp& in, R (C::*m)(P...) noexcept) {
    return makeTyped<R, C&, P...>(in,
                                  [m](C& c, P... p) -> R { return (c.*m)(std::forward<P>(p)...); });
}
template <typename R, typename C, typename... P>
FunctionPtr make(Interp& in, R (C::*m)(P...) const noexcept) {
    return makeTyped<R, const C&, P...>(
        in, [m](const C& c, P... p) -> R { return (c.*m)(std::forward<P>(p)...); });
}

// A member function inherited from a base class, offered on the class Obj:
// the object parameter is an Obj, as if Obj declared the function itself.
template <typename Obj, typename R, typename C, typename... P>
FunctionPtr makeMethod(Interp& in, R (C::*m)(P...)) {
    static_assert(std::is_base_of_v<C, Obj>, "the member must belong to Obj or a base of it");
    return makeTyped<R, Obj&, P...>(
        in, [m](Obj& o, P... p) -> R { return (o.*m)(std::forward<P>(p)...); });
}
template <typename Obj, typename R, typename C, typename... P>
FunctionPtr makeMethod(Interp& in, R (C::*m)(P...) const) {
    static_assert(std::is_base_of_v<C, Obj>, "the member must belong to Obj or a base of it");
    return makeTyped<R, const Obj&, P...>(
        in, [m](const Obj& o, P... p) -> R { return (o.*m)(std::forward<P>(p)...); });
}

// Member functions with the object bound: they look like free functions.
template <typename R, typename C, typename... P>
FunctionPtr make(Interp& in, R (C::*m)(P...), C* obj) {
    return makeTyped<R, P...>(in,
                              [m, obj](P... p) -> R { return (obj->*m)(std::forward<P>(p)...); });
}
template <typename R, typename C, typename... P>
FunctionPtr make(Interp& in, R (C::*m)(P...) const, const C* obj) {
    return makeTyped<R, P...>(in,
                              [m, obj](P... p) -> R { return (obj->*m)(std::forward<P>(p)...); });
}

template <typename F>
struct Lambda : Lambda<decltype(&F::operator())> {};
template <typename C, typename R, typename... P>
struct Lambda<R (C::*)(P...) const> {
    template <typename F>
    static FunctionPtr make(Interp& in, F f) {
        return makeTyped<R, P...>(in, std::move(f));
    }
};
template <typename C, typename R, typename... P>
struct Lambda<R (C::*)(P...)> : Lambda<R (C::*)(P...) const> {};
template <typename C, typename R, typename... P>
struct Lambda<R (C::*)(P...) const noexcept> : Lambda<R (C::*)(P...) const> {};
template <typename C, typename R, typename... P>
struct Lambda<R (C::*)(P...) noexcept> : Lambda<R (C::*)(P...) const> {};

template <typename F>
FunctionPtr make(Interp& in, F f) {
    return Lambda<F>::make(in, std::move(f));
}

}  // namespace vnx::script::binding
