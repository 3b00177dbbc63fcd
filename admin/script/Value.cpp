/*
 * Implements the out-of-line parts of script values. A box's release, when its payload can hold
 * further boxes, runs as a loop over a per-thread list rather than as recursion. Void and constant
 * bools are served from boxes made once per thread. typeOf maps a payload to its type descriptor,
 * and cloneValue makes deep copies; copyForStore uses it unless it can take over a temporary.
 */
#include "admin/script/Value.h"

#include "admin/script/StackGuard.h"

namespace vnx::script {

namespace {

// The payload kinds whose release is routed through the deferred list; any other payload is freed
// by plain member destruction once the destructor returns.
bool nests(const Payload& p) {
    return std::holds_alternative<VectorData>(p) || std::holds_alternative<OnHeap<MapData>>(p) ||
           std::holds_alternative<PairData>(p) || std::holds_alternative<FunctionPtr>(p) ||
           std::holds_alternative<OnHeap<DynObject>>(p) ||
           std::holds_alternative<OnHeap<RangeData>>(p);
}

// Capacity above which the pending list gives its storage back after a drain; a smaller list keeps
// its storage for the next release.
constexpr std::size_t kKeptPending = 1024;

// Payloads whose release was put off by a box destroyed inside another
// box's release; the outermost release drains them one at a time.
struct Deferred {
    // Nonzero while an outermost release is draining; a box destroyed then queues its payload
    // instead of freeing it in place.
    int depth = 0;
    // False once the thread's Deferred is destroyed at thread exit; boxes released after that free
    // their payloads recursively, since the list is gone.
    bool alive = true;
    std::vector<Payload> pending;
    ~Deferred() { alive = false; }
};

}  // namespace

// Take a vector holding a vector holding a vector. The outer box frees its payload at depth 1, and
// the middle box, dropped inside that, only pushes its payload. The loop pops it, and freeing it
// pushes the innermost. The native stack stays one release deep however long the chain.
Box::~Box() {
    // Runs before any early return, so every box's accounting is released whatever its payload.
    memory::release(*this);
    if (!nests(v))
        return;
    thread_local Deferred deferred;
    if (!deferred.alive)
        return;
    if (deferred.depth > 0) {
        // Moved out, so freeing it happens in the outer loop rather than deeper in this nested
        // call.
        deferred.pending.push_back(std::move(v));
        return;
    }
    ++deferred.depth;
    { Payload mine = std::move(v); }
    // Each pop may push more payloads, from boxes dropped while `next` is destroyed; the loop ends
    // only when nothing nested is left.
    while (!deferred.pending.empty()) {
        // Moved into a local and popped first, so its destruction at the end of the iteration can
        // push onto the list safely.
        Payload next = std::move(deferred.pending.back());
        deferred.pending.pop_back();
    }
    --deferred.depth;
    // A large structure leaves a large list behind: let it go too.
    if (deferred.pending.capacity() > kKeptPending)
        std::vector<Payload>().swap(deferred.pending);
}

// Reached only from ~Value, when the last handle goes.
void Value::destroy(Box* box) noexcept {
    delete box;
}

// Points the thread's sharedBoxes at a thread_local Holder made on the first call. Holder's
// destructor clears the pointers at thread exit, so they never point into a destroyed holder.
void makeSharedBoxes() {
    struct Holder {
        // The holder's own Values keep each shared box's count at one or more, so the box is never
        // deleted while the thread runs.
        Value voidValue = makeValue(VoidTag{});
        Value trueValue = makeValue(true, true);
        Value falseValue = makeValue(false, true);
        ~Holder() { sharedBoxes = {}; }
    };
    thread_local Holder holder;
    sharedBoxes = {&holder.voidValue.box(), &holder.trueValue.box(), &holder.falseValue.box()};
}

// A writable box of its own, unlike boolean() with isConst, which hands out the shared ones.
Value Value::freshBoolean(bool b) {
    return makeValue(b);
}

Value Value::undefined() {
    return makeValue(Undefined{});
}
Value Value::number(const Number& n, bool isConst) {
    return makeValue(n, isConst);
}
Value Value::string(std::string s, bool isConst) {
    return makeValue(std::move(s), isConst);
}
Value Value::function(FunctionPtr f) {
    return makeValue(std::move(f), true);
}

// Switches on the variant index, so the cases follow the order of Payload's alternatives: 0 is
// Undefined, 12 ExceptionData, 13 HostData, and 14, Placeholder, reaches default.
const TypeDesc* typeOf(const TypeRegistry& types, const Value& v) {
    const Payload& p = v->v;
    switch (p.index()) {
        case 0:
            return types.undefinedType();
        case 1:
            return types.voidType();
        case 2:
            return types.boolType();
        case 3:
            return types.numberType(std::get<Number>(p).kind);
        case 4:
            return types.stringType();
        case 5:
            return types.vectorType();
        case 6:
            return types.mapType();
        case 7:
            return std::get<PairData>(p).mapPair ? types.mapPairType() : types.pairType();
        case 8:
            return types.functionType();
        case 9:
            return types.dynamicType();
        case 10:
            return types.typeInfoType();
        case 11:
            return types.rangeType(std::get<OnHeap<RangeData>>(p).get().over);
        case 12:
            return std::get<OnHeap<ExceptionData>>(p).get().type;
        case 13:
            return std::get<OnHeap<HostData>>(p).get().type;
        default:
            return types.placeholderType();
    }
}

namespace {
// Entries come from the source in key order, so a hint at end() makes each insertion amortised
// constant.
MapData cloneMap(const MapData& m) {
    MapData out;
    for (const auto& [k, v] : m)
        out.emplace_hint(out.end(), k, cloneValue(v));
    return out;
}
}  // namespace

// Recursive over nested containers, so StackGuard::check runs at each level.
Value cloneValue(const Value& v) {
    StackGuard::check();
    const Payload& p = v->v;
    if (const auto* vec = std::get_if<VectorData>(&p)) {
        VectorData out;
        out.reserve(vec->size());
        for (const Value& e : *vec)
            out.push_back(cloneValue(e));
        return makeValue(std::move(out));
    }
    if (const auto* map = payloadIf<MapData>(p))
        return makeValue(cloneMap(*map));
    if (const auto* pair = std::get_if<PairData>(&p)) {
        return makeValue(
            PairData{cloneValue(pair->first), cloneValue(pair->second), pair->mapPair});
    }
    if (const auto* obj = payloadIf<DynObject>(p)) {
        return makeValue(DynObject{obj->typeName, cloneMap(obj->attrs), obj->isExplicit});
    }
    if (const HostData* host = payloadIf<HostData>(p)) {
        // Only a script-owned host value whose type has a copy function gets a new object. A
        // pointer, or a value lacking an owner or copy, falls through to a payload copy sharing
        // the same object.
        if (!host->isPointer && host->owner && host->type->copy) {
            HostData copy = *host;
            copy.owner = host->type->copy(host->ptr);
            copy.ptr = copy.owner.get();
            return makeValue(std::move(copy));
        }
    }
    // Scalars and strings copy fully, and a FunctionPtr shares its function. Ranges and exceptions
    // copy their heap object, but the Values inside still share boxes.
    return makeValue(Payload(p));
}

// A temporary result is handed over as is, with its flag cleared so a later store of the same box
// copies it; anything else is deep-copied.
Value copyForStore(const Value& v) {
    if (v.isReturn()) {
        v->isReturn = false;
        return v;
    }
    return cloneValue(v);
}

}  // namespace vnx::script
