// Script values. A Value is a handle to a shared Box: variables, parameters,
// container elements and references that alias one object share its box, so
// an assignment through one of them is seen by all.
//
// Threads: a box's count of handles is a plain integer, not an atomic one.
// Values belong to the thread their engine runs on (an engine evaluates on
// one thread at a time); the few boxes shared by every engine are one set
// per thread. Hand a value's contents to another thread, never the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "admin/script/Memory.h"
#include "admin/script/Number.h"
#include "admin/script/Types.h"

namespace vnx::script {

class Function;
class EvalError;
using FunctionPtr = std::shared_ptr<const Function>;
struct Box;

class Value {
public:
    // An empty handle; every value a script sees has a box.
    Value() = default;
    // A handle of a box: the first one of a box just made with `new`.
    explicit Value(Box* box) noexcept;
    Value(const Value& other) noexcept;
    Value(Value&& other) noexcept : box_(other.box_) { other.box_ = nullptr; }
    Value& operator=(const Value& other) noexcept {
        Value(other).swap(*this);
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        Value(std::move(other)).swap(*this);
        return *this;
    }
    ~Value();
    void swap(Value& other) noexcept { std::swap(box_, other.box_); }

    static Value undefined();
    static Value voidValue();
    static Value boolean(bool b, bool isConst = false);
    static Value freshBoolean(bool b);  // a box of its own, never shared
    static Value number(const Number& n, bool isConst = false);
    template <typename T>
    static Value num(T v) {
        return number(Number::of<T>(v));
    }
    static Value string(std::string s, bool isConst = false);
    static Value function(FunctionPtr f);

    explicit operator bool() const { return static_cast<bool>(box_); }
    Box& box() const { return *box_; }
    Box* operator->() const { return box_; }
    bool sameBox(const Value& other) const { return box_ == other.box_; }

    template <typename T>
    bool is() const;
    template <typename T>
    T& get() const;

    bool isUndefined() const;
    bool isVoid() const;
    bool isNumber() const;
    bool isConst() const;
    bool isReturn() const;

private:
    // The last handle went: the box goes too (kept out of line, so that
    // the common case stays small wherever a value is dropped).
    static void destroy(Box* box) noexcept;

    Box* box_ = nullptr;
};

struct Undefined {};
struct VoidTag {};
struct Placeholder {};
using VectorData = std::vector<Value>;
using MapData = std::map<std::string, Value>;

struct PairData {
    Value first;
    Value second;
    bool mapPair = false;  // an element of a Map (`Map_Pair`)
};

// An instance of a script class (or a bare Dynamic_Object).
struct DynObject {
    std::string typeName = "Dynamic_Object";
    MapData attrs;
    bool isExplicit = false;  // no attributes created on first use

    DynObject() = default;
    explicit DynObject(std::string type) : typeName(std::move(type)) {}
    DynObject(std::string type, MapData a, bool isExp)
        : typeName(std::move(type)), attrs(std::move(a)), isExplicit(isExp) {}
};

struct TypeInfoData {
    const TypeDesc* type = nullptr;
    bool isConst = false;
};

// A position pair over a string, Vector or Map, [front, back). Positions are
// indices checked on every access, so a container changed while a range is
// open never makes the range read outside it.
struct RangeData {
    Value container;
    TypeKind over = TypeKind::Vector;
    std::size_t front = 0;
    std::size_t back = 0;
    bool retro = false;
};

// An exception object: made by runtime_error(), or a C++ exception caught by
// a script `catch`, or an interpreter error that `eval` turned into a value.
struct ExceptionData {
    const TypeDesc* type = nullptr;
    std::string what;
    std::exception_ptr original;  // rethrown unchanged when a script rethrows it
    std::shared_ptr<const EvalError> evalError;
};

// A host (C++) object: a pointer the host owns, a value the script owns
// (copied with the script value), or an object the script shares through a
// smart pointer a host function returned (a pointer with an owner).
struct HostData {
    const TypeDesc* type = nullptr;
    void* ptr = nullptr;
    std::shared_ptr<void> owner;  // keeps a script-owned object alive
    bool isPointer = true;        // false: a value, copied when the script copies it
};

// A payload kept on the heap: maps, script objects, ranges, exceptions and
// host objects are fewer than numbers and strings and larger than they are
// (a map's tree alone takes 48 bytes), and held in place they would make
// every box (every number, every element) as large as the largest of them.
// A box holds at most a string in place. Copies copy the object.
template <typename T>
class OnHeap {
public:
    OnHeap(T v) : p_(std::make_unique<T>(std::move(v))) {}  // NOLINT: converts like T
    OnHeap(const OnHeap& o) : p_(std::make_unique<T>(*o.p_)) {}
    OnHeap(OnHeap&&) noexcept = default;
    OnHeap& operator=(const OnHeap& o) {
        p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    OnHeap& operator=(OnHeap&&) noexcept = default;
    T& get() const { return *p_; }

private:
    std::unique_ptr<T> p_;
};

using Payload =
    std::variant<Undefined, VoidTag, bool, Number, std::string, VectorData, OnHeap<MapData>,
                 PairData, FunctionPtr, OnHeap<DynObject>, TypeInfoData, OnHeap<RangeData>,
                 OnHeap<ExceptionData>, OnHeap<HostData>, Placeholder>;

// How a payload type is held in the variant, and reached there.
template <typename T>
struct Held {
    using Type = T;
    static T& get(T& v) { return v; }
};
// The payload types held apart from their box.
template <typename T>
struct HeldOnHeap {
    using Type = OnHeap<T>;
    static T& get(const Type& v) { return v.get(); }
};
template <>
struct Held<MapData> : HeldOnHeap<MapData> {};
template <>
struct Held<DynObject> : HeldOnHeap<DynObject> {};
template <>
struct Held<RangeData> : HeldOnHeap<RangeData> {};
template <>
struct Held<ExceptionData> : HeldOnHeap<ExceptionData> {};
template <>
struct Held<HostData> : HeldOnHeap<HostData> {};
// The payload as a T, or null when it holds another type.
template <typename T>
T* payloadIf(Payload& p) {
    auto* held = std::get_if<typename Held<T>::Type>(&p);
    return held ? &Held<T>::get(*held) : nullptr;
}
template <typename T>
const T* payloadIf(const Payload& p) {
    return payloadIf<T>(const_cast<Payload&>(p));
}

// `s[i]` on a string yields a char whose assignment writes back into s.
struct CharLink {
    Value owner;
    std::size_t index = 0;
};

struct Box {
    Payload v;
    // The Values that hold this box. 32 bits keep the box small; four
    // billion handles would be 32 GiB of them.
    std::uint32_t handles = 0;
    bool isConst = false;
    bool isReturn = false;  // a temporary result: taken over instead of copied
    // Refers to an object the value does not hold (a view into a string, a
    // host's own object): is_var_reference rather than is_var_pointer.
    bool isReference = false;
    // In its account's list of boxes that hold other values
    // (MemoryAccount::holders).
    bool holder = false;
    std::unique_ptr<CharLink> link;
    // What the payload is charged at against the script's memory budget
    // (the account outlives the boxes charged to it).
    MemoryAccount* account = nullptr;
    std::size_t charged = 0;

    Box() = default;
    explicit Box(Payload p, bool c = false, bool r = false)
        : v(std::move(p)), isConst(c), isReturn(r) {
        memory::chargeNew(*this);
    }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;
    // Releases nested containers iteratively: a script can build a chain of
    // containers far deeper than the native stack could unwind recursively.
    ~Box();
};

inline Value::Value(Box* box) noexcept : box_(box) {
    ++box_->handles;
}
inline Value::Value(const Value& other) noexcept : box_(other.box_) {
    if (box_)
        ++box_->handles;
}
inline Value::~Value() {
    if (box_ && --box_->handles == 0)
        destroy(box_);
}

template <typename T>
bool Value::is() const {
    return std::holds_alternative<typename Held<T>::Type>(box_->v);
}
template <typename T>
T& Value::get() const {
    return Held<T>::get(std::get<typename Held<T>::Type>(box_->v));
}
inline bool Value::isUndefined() const {
    return is<Undefined>();
}
inline bool Value::isVoid() const {
    return is<VoidTag>();
}
inline bool Value::isNumber() const {
    return is<Number>();
}
inline bool Value::isConst() const {
    return box_->isConst;
}
inline bool Value::isReturn() const {
    return box_->isReturn;
}

template <typename T>
Value makeValue(T&& payload, bool isConst = false, bool isReturn = false) {
    return Value(new Box(Payload(std::forward<T>(payload)), isConst, isReturn));
}

// Void and constant bools are never changed, so one box each serves all
// values of a thread (a box's count of handles is not shared by threads).
// Plain pointers, read without a guard: the boxes are made on a thread's
// first use and held until it ends (makeSharedBoxes).
struct SharedBoxes {
    Box* voidBox = nullptr;
    Box* trueBox = nullptr;
    Box* falseBox = nullptr;
};
inline thread_local SharedBoxes sharedBoxes;
void makeSharedBoxes();

[[gnu::always_inline]] inline Value Value::voidValue() {
    if (!sharedBoxes.voidBox)
        makeSharedBoxes();
    return Value(sharedBoxes.voidBox);
}
[[gnu::always_inline]] inline Value Value::boolean(bool b, bool isConst) {
    if (!isConst)
        return freshBoolean(b);
    if (!sharedBoxes.voidBox)
        makeSharedBoxes();
    return Value(b ? sharedBoxes.trueBox : sharedBoxes.falseBox);
}

// The value's type for type_name(), typed parameters and error messages.
const TypeDesc* typeOf(const TypeRegistry& types, const Value& v);
// A deep copy: containers copy their elements, objects their attributes.
Value cloneValue(const Value& v);
// `var x = v`: temporaries are taken over, everything else is copied.
Value copyForStore(const Value& v);

// A value thrown by a script with `throw(...)`; reaches the host as this type.
class ThrownValue {
public:
    explicit ThrownValue(Value v) : value_(std::move(v)) {}
    const Value& value() const { return value_; }

private:
    Value value_;
};

}  // namespace vnx::script
