// Vector, Map and Pair.
#include <stdexcept>

#include "admin/script/LibSupport.h"
#include "admin/script/StackGuard.h"

namespace vnx::script {

namespace {

// Both return mutable references from a const Value; each registered function relies on its
// parameter spec having matched a Vector or a Map, and nothing is checked here.
VectorData& vecOf(const Value& v) {
    return v.get<VectorData>();
}
MapData& mapOf(const Value& v) {
    return v.get<MapData>();
}

// back and pop_back call this only for its empty check, so front, back and pop_back all throw
// range_error on an empty vector.
const Value& checkedFront(const VectorData& v) {
    if (v.empty())
        throw std::range_error("Container empty");
    return v.front();
}

// Called for each element pair, so nested containers are held by the stack guard and each
// comparison charges kElementWork.
bool sameElements(Interp& in, const Value& a, const Value& b) {
    StackGuard::check();
    in.work(Interp::kElementWork);
    return in.equals(a, b, true);
}

// "[a, b]": the elements' texts, checked against the memory budget as the
// text grows (one element may appear many times through references).
class Joined {
public:
    // Each part is checked against the budget with 2 extra bytes for the ", " before it is
    // appended; parts "1" and "2" after "[" give "[1, 2", and finish("]") closes it.
    explicit Joined(const char* open) : out_(open) {}
    void add(const std::string& part) {
        memory::require(out_.size() + part.size() + 2);
        memory::work(part.size() + Interp::kElementWork);
        if (!first_)
            out_ += ", ";
        first_ = false;
        out_ += part;
    }
    std::string finish(const char* close) { return out_ + close; }

private:
    std::string out_;
    bool first_ = true;
};

}  // namespace

void installContainerLibrary(Lib& lib) {
    Interp& in = lib.in;
    const ParamSpec size = lib.of(in.types.numberType(NumKind::ULong));
    const ParamSpec pair = lib.of(in.types.pairType());
    const ParamSpec mapPair = lib.of(in.types.mapPairType());

    lib.add("Vector", {}, [](Interp&, const Args&) { return freshOf(VectorData{}); });
    lib.add("size", {lib.vec},
            [](Interp&, const Args& a) { return fresh(Value::num(vecOf(a[0]).size())); });
    lib.add("empty", {lib.vec},
            [](Interp&, const Args& a) { return Value::boolean(vecOf(a[0]).empty()); });
    lib.add("clear", {lib.vecMut}, [](Interp&, const Args& a) {
        vecOf(a[0]).clear();
        // recharge runs after the change, so it sees the vector as the operation left it.
        memory::recharge(a[0]);
        return Value::voidValue();
    });
    lib.add("front", {lib.vec}, [](Interp&, const Args& a) { return checkedFront(vecOf(a[0])); });
    lib.add("back", {lib.vec}, [](Interp&, const Args& a) {
        checkedFront(vecOf(a[0]));
        return vecOf(a[0]).back();
    });
    lib.add("[]", {lib.vec, size},
            [](Interp&, const Args& a) { return vecOf(a[0]).at(sizeArg(a[1])); });
    lib.add("push_back", {lib.vecMut, lib.any}, [](Interp&, const Args& a) {
        // push_back stores a copy made by copyForStore, while push_back_ref stores the argument
        // value itself.
        vecOf(a[0]).push_back(copyForStore(a[1]));
        memory::recharge(a[0]);
        return Value::voidValue();
    });
    lib.add("push_back_ref", {lib.vecMut, lib.any}, [](Interp&, const Args& a) {
        vecOf(a[0]).push_back(a[1]);
        memory::recharge(a[0]);
        return Value::voidValue();
    });
    lib.add("pop_back", {lib.vecMut}, [](Interp&, const Args& a) {
        checkedFront(vecOf(a[0]));
        vecOf(a[0]).pop_back();
        memory::recharge(a[0]);
        return Value::voidValue();
    });
    auto insertAt = [](bool copy) {
        return [copy](Interp& in, const Args& a) {
            VectorData& v = vecOf(a[0]);
            const std::size_t i = sizeArg(a[1]);
            // i may equal the size, which appends; work is charged for the elements that shift, so
            // inserting at 2 into 5 elements charges 3 * sizeof(Value).
            if (i > v.size())
                throw std::out_of_range("Vector::insert_at: position out of range");
            in.work((v.size() - i) * sizeof(Value));
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), copy ? copyForStore(a[2]) : a[2]);
            memory::recharge(a[0]);
            return Value::voidValue();
        };
    };
    lib.add("insert_at", {lib.vecMut, size, lib.any}, insertAt(true));
    lib.add("insert_ref_at", {lib.vecMut, size, lib.any}, insertAt(false));
    lib.add("erase_at", {lib.vecMut, size}, [](Interp& in, const Args& a) {
        VectorData& v = vecOf(a[0]);
        const std::size_t i = sizeArg(a[1]);
        // erase_at needs an existing element, so i must be below the size.
        if (i >= v.size())
            throw std::out_of_range("Vector::erase_at: position out of range");
        in.work((v.size() - i) * sizeof(Value));
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        memory::recharge(a[0]);
        return Value::voidValue();
    });
    auto vectorsEqual = [](Interp& in, const Args& a) {
        const VectorData& x = vecOf(a[0]);
        const VectorData& y = vecOf(a[1]);
        // Unequal sizes answer at once; otherwise elements are compared in order, and the first
        // difference stops the walk.
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!sameElements(in, x[i], y[i]))
                return false;
        }
        return true;
    };
    lib.add("==", {lib.vec, lib.vec}, [vectorsEqual](Interp& in, const Args& a) {
        return Value::boolean(vectorsEqual(in, a));
    });
    lib.add("!=", {lib.vec, lib.vec}, [vectorsEqual](Interp& in, const Args& a) {
        return Value::boolean(!vectorsEqual(in, a));
    });
    lib.add("to_string", {lib.vec}, [](Interp& in, const Args& a) {
        StackGuard::check();
        Joined text("[");
        for (const Value& e : vecOf(a[0]))
            text.add(in.toString(e));
        return freshOf(text.finish("]"));
    });

    lib.add("Map", {}, [](Interp&, const Args&) { return freshOf(MapData{}); });
    lib.add("size", {lib.map},
            [](Interp&, const Args& a) { return fresh(Value::num(mapOf(a[0]).size())); });
    lib.add("empty", {lib.map},
            [](Interp&, const Args& a) { return Value::boolean(mapOf(a[0]).empty()); });
    lib.add("clear", {lib.mapMut}, [](Interp&, const Args& a) {
        mapOf(a[0]).clear();
        memory::recharge(a[0]);
        return Value::voidValue();
    });
    lib.add("[]", {lib.map, lib.str}, [](Interp&, const Args& a) {
        MapData& m = mapOf(a[0]);
        auto it = m.find(str(a[1]));
        // A missing key is created holding undefined, and the map's charge grows by that entry's
        // bytes, so reading an absent key through [] adds it.
        if (it == m.end()) {
            it = m.emplace(str(a[1]), Value::undefined()).first;
            memory::grow(a[0], memory::entryBytes(it->first));
        }
        return it->second;
    });
    lib.add("at", {lib.map, lib.str},
            [](Interp&, const Args& a) { return mapOf(a[0]).at(str(a[1])); });
    lib.add("count", {lib.map, lib.str},
            [](Interp&, const Args& a) { return fresh(Value::num(mapOf(a[0]).count(str(a[1])))); });
    lib.add("erase", {lib.mapMut, lib.str}, [](Interp&, const Args& a) {
        const std::size_t erased = mapOf(a[0]).erase(str(a[1]));
        // Only an actual removal shrinks the charge; the count removed, 0 or 1, is returned.
        if (erased)
            memory::shrink(a[0], memory::entryBytes(str(a[1])));
        return fresh(Value::num(erased));
    });
    lib.add("insert", {lib.mapMut, lib.map}, [](Interp& in, const Args& a) {
        for (const auto& [k, v] : mapOf(a[1])) {
            in.work(k.size() + Interp::kElementWork);
            // emplace leaves keys already in the target untouched with their values, and only new
            // keys grow the charge; the work charge is paid for every source key either way.
            if (mapOf(a[0]).emplace(k, copyForStore(v)).second)
                memory::grow(a[0], memory::entryBytes(k));
        }
        return Value::voidValue();
    });
    lib.add("insert_ref", {lib.mapMut, mapPair}, [](Interp&, const Args& a) {
        const PairData& p = a[1].get<PairData>();
        if (mapOf(a[0]).emplace(str(p.first), p.second).second)
            memory::grow(a[0], memory::entryBytes(str(p.first)));
        return Value::voidValue();
    });
    auto mapsEqual = [](Interp& in, const Args& a) {
        const MapData& x = mapOf(a[0]);
        const MapData& y = mapOf(a[1]);
        if (x.size() != y.size())
            return false;
        // The sizes match, so j steps through y exactly as i steps through x, and keys and values
        // are compared pair by pair by position.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !sameElements(in, i->second, j->second))
                return false;
        }
        return true;
    };
    lib.add("==", {lib.map, lib.map},
            [mapsEqual](Interp& in, const Args& a) { return Value::boolean(mapsEqual(in, a)); });
    lib.add("!=", {lib.map, lib.map},
            [mapsEqual](Interp& in, const Args& a) { return Value::boolean(!mapsEqual(in, a)); });
    lib.add("to_string", {lib.map}, [](Interp& in, const Args& a) {
        StackGuard::check();
        Joined text("[");
        // Entries read like "[<a, 1>, <b, 2>]".
        for (const auto& [k, v] : mapOf(a[0]))
            text.add("<" + k + ", " + in.toString(v) + ">");
        return freshOf(text.finish("]"));
    });

    lib.add("Pair", {lib.any, lib.any}, [](Interp&, const Args& a) {
        return freshOf(PairData{copyForStore(a[0]), copyForStore(a[1]), false});
    });
    // The value is held, not copied, so that insert_ref stores a reference to
    // the variable; constants (literals) are copied so the map never aliases
    // a literal of the program text, and temporaries are taken over.
    lib.add("Map_Pair", {lib.str, lib.any}, [](Interp&, const Args& a) {
        const Value held = a[1].isConst() || a[1].isReturn() ? copyForStore(a[1]) : a[1];
        return freshOf(PairData{Value::string(str(a[0]), true), held, true});
    });
    // Pair and Map_Pair share the same first, second and to_string functions.
    for (const ParamSpec& p : {pair, mapPair}) {
        lib.add("first", {p}, [](Interp&, const Args& a) { return a[0].get<PairData>().first; });
        lib.add("second", {p}, [](Interp&, const Args& a) { return a[0].get<PairData>().second; });
        lib.add("to_string", {p}, [](Interp& in, const Args& a) {
            const PairData& d = a[0].get<PairData>();
            const std::string first = in.toString(d.first);
            const std::string second = in.toString(d.second);
            // The 4 extra bytes cover "<", ", " and ">" around the two texts.
            memory::require(first.size() + second.size() + 4);
            return freshOf("<" + first + ", " + second + ">");
        });
    }
}

}  // namespace vnx::script
