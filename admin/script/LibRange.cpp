// Ranges over strings, Vectors and Maps: empty/front/back/pop_front/pop_back,
// and retro() for the reverse direction.
#include <stdexcept>

#include "admin/script/LibSupport.h"
#include "admin/script/Range.h"

namespace vnx::script {

// The size is read from the stored container on every call, so a container that shrank after the
// range was made is seen at its current size.
std::size_t rangeContainerSize(const RangeData& r) {
    const Value& c = r.container;
    if (c.is<VectorData>())
        return c.get<VectorData>().size();
    if (c.is<MapData>())
        return c.get<MapData>().size();
    return c.get<std::string>().size();
}

// The stored back is clamped to the current size. Example: front 2, back 5, container now 3 long
// gives min 3, so the range is not empty; with front 3 it is.
bool rangeEmpty(const RangeData& r) {
    return r.front >= std::min(r.back, rangeContainerSize(r));
}

// A map element is reached by stepping from begin, so the cost grows with the index; its key comes
// back as a const string. A string element comes back as a char number tied to the string and
// index through a CharLink, and it is const when the string is.
Value rangeElement(const RangeData& r, std::size_t index) {
    const Value& c = r.container;
    if (c.is<VectorData>())
        return c.get<VectorData>().at(index);
    if (c.is<MapData>()) {
        MapData& m = c.get<MapData>();
        if (index >= m.size())
            throw std::range_error("Range empty");
        auto it = std::next(m.begin(), static_cast<std::ptrdiff_t>(index));
        return freshOf(PairData{Value::string(it->first, true), it->second, true});
    }
    const std::string& s = c.get<std::string>();
    Value ch = Value::number(Number::of<char>(s.at(index)), c.isConst());
    ch->link = std::make_unique<CharLink>(CharLink{c, index});
    return ch;
}

Value rangeFront(const RangeData& r) {
    if (rangeEmpty(r))
        throw std::range_error("Range empty");
    // Retro swaps the ends. Example: a 4-element vector with front 0 and back 4 has retro front
    // index min(4,4)-1 = 3 and retro back index 0.
    return rangeElement(r, r.retro ? std::min(r.back, rangeContainerSize(r)) - 1 : r.front);
}

Value rangeBack(const RangeData& r) {
    if (rangeEmpty(r))
        throw std::range_error("Range empty");
    return rangeElement(r, r.retro ? r.front : std::min(r.back, rangeContainerSize(r)) - 1);
}

void rangePopFront(RangeData& r) {
    if (rangeEmpty(r))
        throw std::range_error("Range empty");
    // The clamp is stored before stepping, so a decrement starts from the container's real size
    // and not from a stale larger back.
    r.back = std::min(r.back, rangeContainerSize(r));
    // In retro mode the logical front is the high end, so popping it lowers back.
    if (r.retro) {
        --r.back;
    } else {
        ++r.front;
    }
}

void rangePopBack(RangeData& r) {
    if (rangeEmpty(r))
        throw std::range_error("Range empty");
    r.back = std::min(r.back, rangeContainerSize(r));
    if (r.retro) {
        ++r.front;
    } else {
        --r.back;
    }
}

Value makeRange(const Value& container) {
    RangeData r;
    r.container = container;
    if (container.is<VectorData>()) {
        r.over = TypeKind::Vector;
    } else if (container.is<MapData>()) {
        r.over = TypeKind::Map;
    } else {
        r.over = TypeKind::String;
    }
    // back starts at the container's size when the range is made, and later calls clamp it against
    // the size at that time.
    r.back = rangeContainerSize(r);
    return freshOf(std::move(r));
}

void installRangeLibrary(Lib& lib) {
    Interp& in = lib.in;
    for (const ParamSpec& c : {lib.vec, lib.map, lib.str}) {
        lib.add("range", {c}, [](Interp&, const Args& a) { return makeRange(a[0]); });
    }
    // Each container kind has its own range type, so every operation is registered once per kind;
    // the pop operations take the mutable form because they change front or back.
    for (TypeKind over : {TypeKind::Vector, TypeKind::Map, TypeKind::String}) {
        const ParamSpec r = lib.of(in.types.rangeType(over));
        const ParamSpec rMut = lib.mut(in.types.rangeType(over));
        lib.add("empty", {r}, [](Interp&, const Args& a) {
            return Value::boolean(rangeEmpty(a[0].get<RangeData>()));
        });
        lib.add("front", {r},
                [](Interp&, const Args& a) { return rangeFront(a[0].get<RangeData>()); });
        lib.add("back", {r},
                [](Interp&, const Args& a) { return rangeBack(a[0].get<RangeData>()); });
        lib.add("pop_front", {rMut}, [](Interp&, const Args& a) {
            rangePopFront(a[0].get<RangeData>());
            return Value::voidValue();
        });
        lib.add("pop_back", {rMut}, [](Interp&, const Args& a) {
            rangePopBack(a[0].get<RangeData>());
            return Value::voidValue();
        });
        // The range is copied before its direction is flipped, so the argument keeps its
        // direction; applying retro twice gives the original order back.
        lib.add("retro", {r}, [](Interp&, const Args& a) {
            RangeData copy = a[0].get<RangeData>();
            copy.retro = !copy.retro;
            return freshOf(std::move(copy));
        });
        lib.add("range", {r},
                [](Interp&, const Args& a) { return freshOf(RangeData(a[0].get<RangeData>())); });
    }
}

}  // namespace vnx::script
