// The functional helpers over containers and ranges: for_each, map, filter,
// folds, take/drop, join, zip and friends, with the behaviour of the
// language's own prelude (a `break` in a callback ends the iteration).
#include "admin/script/EvalSupport.h"
#include "admin/script/LibSupport.h"
#include "admin/script/Range.h"

namespace vnx::script {

namespace {

// Strings, Vectors, Maps and ranges are the only values the helpers here can iterate.
bool rangeable(const Value& v) {
    return v.is<VectorData>() || v.is<MapData>() || v.is<std::string>() || v.is<RangeData>();
}

// An existing range is returned as a copy, so popping it never moves the caller's range. Several
// functions call this only for its `GuardFailed` on non-containers, before they do any other work.
RangeData rangeOf(const Value& v) {
    if (!rangeable(v))
        throw GuardFailed{};
    if (v.is<RangeData>())
        return v.get<RangeData>();
    return makeRange(v).get<RangeData>();
}

// A range counts as a string when it was made over a string, so `filter` over such a range still
// builds a string.
bool overString(const Value& v) {
    return v.is<std::string>() ||
           (v.is<RangeData>() && v.get<RangeData>().over == TypeKind::String);
}

// An empty container like the input: a string for strings, else a Vector.
Value newLike(const Value& v) {
    // For example, filtering "abc" yields a string, while filtering a Map yields a Vector.
    if (overString(v))
        return freshOf(std::string());
    return freshOf(VectorData{});
}

// String targets accept only `Char`-kind numbers and append their bits cast to `char`. Vector
// targets store `copyForStore` of the element. Any other target throws `BadCast`.
void pushInto(const Value& out, const Value& e) {
    if (out.is<std::string>()) {
        if (!e.isNumber() || e.get<Number>().kind != NumKind::Char)
            throw BadCast{};
        out.get<std::string>().push_back(static_cast<char>(e.get<Number>().bits));
    } else if (out.is<VectorData>()) {
        out.get<VectorData>().push_back(copyForStore(e));
    } else {
        throw BadCast{};
    }
    memory::recharge(out);
}

// After a callback: a `break` inside it ends the loop, a `continue` goes on.
bool stopAfterCallback(Interp& in) {
    // The flow is reset to `Normal` in both cases, so the callback's `break` or `continue` does
    // not carry past this call.
    if (in.flow == Flow::Break) {
        in.flow = Flow::Normal;
        return true;
    }
    if (in.flow == Flow::Continue)
        in.flow = Flow::Normal;
    return false;
}

// Walks a private range copy and calls `in.step()` once per element before the callback. `f`
// returns false to stop early.
template <typename F>
void each(Interp& in, const Value& container, F f) {
    RangeData r = rangeOf(container);
    while (!rangeEmpty(r)) {
        in.step();
        const Value e = rangeFront(r);
        rangePopFront(r);
        if (!f(e))
            break;
    }
}

// Takes the value of the first function registered under `op`, so `+` and `*` can be passed around
// as callables.
Value operatorFunction(Interp& in, const char* op) {
    return in.findFunctions(op)->value;
}

// The accumulator is updated through the interpreter's "=" assignment. When the callback breaks,
// the value from that step is discarded and `acc` keeps the previous result. Example: folding `+`
// over [1,2,3] from 0.0 gives 1, then 3, then 6.
Value fold(Interp& in, const Value& container, const Value& func, Value acc) {
    const AssignOperator assign(in.names, "=");
    each(in, container, [&](const Value& e) {
        const Value next = in.callBack(func, {acc, e});
        if (stopAfterCallback(in))
            return false;
        assignValue(in, assign, acc, next);
        return true;
    });
    return acc;
}

// Despite the name, `op` picks the test: '<' means less and anything else means greater. Two
// numbers are compared directly. Other values dispatch the named operator, and a failed dispatch
// becomes an `EvalError` listing the argument types.
bool less(Interp& in, const Value& a, const Value& b, const char* op) {
    const Args args{a, b};
    if (a.isNumber() && b.isNumber()) {
        return numCompare(op[0] == '<' ? NumOp::Less : NumOp::Greater, a.get<Number>(),
                          b.get<Number>());
    }
    try {
        return condition(in.callByName(op, args));
    } catch (const DispatchFailure&) {
        throw EvalError(std::string("Can not find appropriate '") + op + "' operator.",
                        in.formatParams(args, false));
    }
}

// A non-number is reported as a missing '%' operator, to match script semantics. Example: 7 % 2 is
// 1, which is not zero, so 7 is odd.
bool isEven(Interp& in, const Value& x) {
    if (!x.isNumber()) {
        throw EvalError("Can not find appropriate '%' operator.",
                        in.formatParams({x, Value::num(2)}, false));
    }
    return numBinary(NumOp::Mod, x.get<Number>(), Number::of<int>(2)).isZero();
}

// Returns the rest of the range starting at the first match, or an empty range if nothing matches.
// A comparator is called as (element, item).
Value findIn(Interp& in, const Value& container, const Value& item, const Value* cmp) {
    RangeData r = rangeOf(container);
    while (!rangeEmpty(r)) {
        in.step();
        const Value e = rangeFront(r);
        const bool hit = cmp ? condition(in.callBack(*cmp, {e, item}, "compare_func"))
                             : in.equals(e, item, true);
        if (hit)
            break;
        rangePopFront(r);
    }
    return freshOf(std::move(r));
}

void installIteration(Lib& lib) {
    // A `break` inside the callback stops the walk, and `continue` just moves on.
    lib.add("for_each", {lib.any, lib.any}, [](Interp& in, const Args& a) {
        each(in, a[0], [&](const Value& e) {
            in.callBack(a[1], {e});
            return !stopAfterCallback(in);
        });
        return Value::voidValue();
    });
    // The result is always a Vector, even for string input, because results need not be chars.
    lib.add("map", {lib.any, lib.any}, [](Interp& in, const Args& a) {
        Value out = freshOf(VectorData{});
        each(in, a[0], [&](const Value& e) {
            const Value r = in.callBack(a[1], {e});
            if (stopAfterCallback(in))
                return false;
            pushInto(out, r);
            return true;
        });
        return out;
    });
    // Each result is handed to the third callable instead of being collected, for example one made
    // by `back_inserter`.
    lib.add("map", {lib.any, lib.any, lib.any}, [](Interp& in, const Args& a) {
        each(in, a[0], [&](const Value& e) {
            const Value r = in.callBack(a[1], {e});
            if (stopAfterCallback(in))
                return false;
            in.callBack(a[2], {r}, "inserter");
            return true;
        });
        return Value::voidValue();
    });
    // Keeps the input's shape through `newLike`, so filtering a string yields a string.
    lib.add("filter", {lib.any, lib.any}, [](Interp& in, const Args& a) {
        Value out = newLike(a[0]);
        each(in, a[0], [&](const Value& e) {
            const Value keep = in.callBack(a[1], {e});
            if (stopAfterCallback(in))
                return false;
            if (condition(keep))
                pushInto(out, e);
            return true;
        });
        return out;
    });
    // The initial value is cloned so the assignments in `fold` never change the caller's value.
    lib.add("foldl", {lib.any, lib.any, lib.any}, [](Interp& in, const Args& a) {
        rangeOf(a[0]);
        return fresh(fold(in, a[0], a[1], cloneValue(a[2])));
    });
    // The first element, cloned, seeds the accumulator, and only the remaining range is folded.
    lib.add("reduce", {lib.any, lib.any}, [](Interp& in, const Args& a) {
        RangeData r = rangeOf(a[0]);
        Value acc = cloneValue(rangeFront(r));
        rangePopFront(r);
        return fresh(fold(in, freshOf(std::move(r)), a[1], acc));
    });
    lib.add("sum", {lib.any}, [](Interp& in, const Args& a) {
        rangeOf(a[0]);
        // The seed is the floating 0.0, so the first "+" always receives a double on the left;
        // `product` likewise starts from 1.0.
        return fresh(fold(in, a[0], operatorFunction(in, "+"), Value::num(0.0)));
    });
    lib.add("product", {lib.any}, [](Interp& in, const Args& a) {
        rangeOf(a[0]);
        return fresh(fold(in, a[0], operatorFunction(in, "*"), Value::num(1.0)));
    });
    // The delimiter goes only between pieces, so ["a","b"] with "," gives "a,b". `memory::require`
    // checks the projected size before each append.
    lib.add("join", {lib.any, lib.str}, [](Interp& in, const Args& a) {
        std::string out;
        bool first = true;
        each(in, a[0], [&](const Value& e) {
            const std::string piece = in.toString(e);
            memory::require(out.size() + str(a[1]).size() + piece.size());
            if (!first)
                out += str(a[1]);
            first = false;
            out += piece;
            return true;
        });
        return freshOf(std::move(out));
    });
}

void installSlicing(Lib& lib) {
    // The count is checked before each element, so a fractional count rounds up. Example: 1.5
    // takes one element (1.5>0), another (0.5>0), then stops at -0.5.
    lib.add("take", {lib.any, lib.num}, [](Interp& in, const Args& a) {
        Value out = newLike(a[0]);
        Number left = a[1].get<Number>();
        const Number zero = Number::of<int>(0);
        each(in, a[0], [&](const Value& e) {
            if (!numCompare(NumOp::Greater, left, zero))
                return false;
            pushInto(out, e);
            left = numCompound(NumOp::Sub, left, Number::of<int>(1));
            return true;
        });
        return out;
    });
    // Stops at the first false predicate or at a `break`, and that element is not kept.
    lib.add("take_while", {lib.any, lib.any}, [](Interp& in, const Args& a) {
        Value out = newLike(a[0]);
        each(in, a[0], [&](const Value& e) {
            const Value keep = in.callBack(a[1], {e});
            if (stopAfterCallback(in) || !condition(keep))
                return false;
            pushInto(out, e);
            return true;
        });
        return out;
    });
    // Walks the whole input even after the count is used up; a zero or negative count keeps
    // everything.
    lib.add("drop", {lib.any, lib.num}, [](Interp& in, const Args& a) {
        Value out = newLike(a[0]);
        Number left = a[1].get<Number>();
        const Number zero = Number::of<int>(0);
        each(in, a[0], [&](const Value& e) {
            if (numCompare(NumOp::Greater, left, zero)) {
                left = numCompound(NumOp::Sub, left, Number::of<int>(1));
            } else {
                pushInto(out, e);
            }
            return true;
        });
        return out;
    });
    // The predicate runs only until its first false. Example: [1,2,3,1] with x<2 gives [2,3,1],
    // and the final 1 is never tested.
    lib.add("drop_while", {lib.any, lib.any}, [](Interp& in, const Args& a) {
        Value out = newLike(a[0]);
        bool dropping = true;
        each(in, a[0], [&](const Value& e) {
            if (dropping) {
                const Value skip = in.callBack(a[1], {e});
                if (stopAfterCallback(in))
                    return false;
                dropping = condition(skip);
            }
            if (!dropping)
                pushInto(out, e);
            return true;
        });
        return out;
    });
    // Reverses by flipping the `retro` flag on a range copy instead of copying elements. Reversing
    // an already reversed range therefore walks forward.
    lib.add("reverse", {lib.any}, [](Interp& in, const Args& a) {
        Value out = newLike(a[0]);
        RangeData r = rangeOf(a[0]);
        r.retro = !r.retro;
        each(in, freshOf(std::move(r)), [&](const Value& e) {
            pushInto(out, e);
            return true;
        });
        return out;
    });
    // The first argument is cloned, and clones that are ranges or Maps are rejected because
    // `pushInto` cannot append to them. For a string target, the second container must yield
    // `Char` numbers.
    lib.add("concat", {lib.any, lib.any}, [](Interp& in, const Args& a) {
        rangeOf(a[0]);
        Value out = cloneValue(a[0]);
        if (out.is<RangeData>() || out.is<MapData>())
            throw GuardFailed{};
        each(in, a[1], [&](const Value& e) {
            pushInto(out, e);
            return true;
        });
        return fresh(out);
    });
}

void installPairing(Lib& lib) {
    // Builds a two-element Vector of its arguments without iterating either one.
    lib.add("collate", {lib.any, lib.any}, [](Interp&, const Args& a) {
        return freshOf(VectorData{copyForStore(a[0]), copyForStore(a[1])});
    });
    // Stops at the shorter input. Without `f` it builds pairs: [1,2,3] and [4,5] give
    // [[1,4],[2,5]].
    auto zipWith = [](Interp& in, const Value* f, const Value& x, const Value& y) {
        RangeData rx = rangeOf(x);
        RangeData ry = rangeOf(y);
        VectorData out;
        while (!rangeEmpty(rx) && !rangeEmpty(ry)) {
            in.step();
            const Value ex = rangeFront(rx);
            const Value ey = rangeFront(ry);
            if (f) {
                const Value r = in.callBack(*f, {ex, ey});
                // A `break` drops this step's result before it is stored.
                if (stopAfterCallback(in))
                    break;
                out.push_back(copyForStore(r));
            } else {
                out.push_back(freshOf(VectorData{copyForStore(ex), copyForStore(ey)}));
            }
            rangePopFront(rx);
            rangePopFront(ry);
        }
        return freshOf(std::move(out));
    };
    lib.add("zip_with", {lib.any, lib.any, lib.any},
            [zipWith](Interp& in, const Args& a) { return zipWith(in, &a[0], a[1], a[2]); });
    lib.add("zip", {lib.any, lib.any},
            [zipWith](Interp& in, const Args& a) { return zipWith(in, nullptr, a[0], a[1]); });
    // Both ends are inclusive, so (1,3) gives [1,2,3] and (3,1) gives an empty Vector.
    lib.add("generate_range", {lib.num, lib.num}, [](Interp& in, const Args& a) {
        VectorData out;
        Number i = a[0].get<Number>();
        while (numCompare(NumOp::LessEq, i, a[1].get<Number>())) {
            in.step();
            // The memory check runs once per 4096 elements, reserving the next block ahead.
            if (out.size() % 4096 == 0)
                memory::requireElements(out.size() + 4096);
            out.push_back(Value::number(i));
            const Number next = numCompound(NumOp::Add, i, Number::of<int>(1));
            // If adding 1 did not increase `i` (type limit or floating precision), the loop stops
            // instead of repeating forever.
            if (!numCompare(NumOp::Greater, next, i))
                break;
            i = next;
        }
        return freshOf(std::move(out));
    });
    // Both `contains` overloads reuse `findIn` and report whether anything remained after the
    // search.
    lib.add("contains", {lib.any, lib.any}, [](Interp& in, const Args& a) {
        return Value::boolean(!rangeEmpty(findIn(in, a[0], a[1], nullptr).get<RangeData>()));
    });
    lib.add("contains", {lib.any, lib.any, lib.fn}, [](Interp& in, const Args& a) {
        return Value::boolean(!rangeEmpty(findIn(in, a[0], a[1], &a[2]).get<RangeData>()));
    });
    lib.add("find", {lib.any, lib.any},
            [](Interp& in, const Args& a) { return findIn(in, a[0], a[1], nullptr); });
    lib.add("find", {lib.any, lib.any, lib.fn},
            [](Interp& in, const Args& a) { return findIn(in, a[0], a[1], &a[2]); });
}

void installComparisons(Lib& lib) {
    // On a tie, `less` is false, so both `max` and `min` return the second argument.
    lib.add("max", {lib.any, lib.any},
            [](Interp& in, const Args& a) { return less(in, a[0], a[1], ">") ? a[0] : a[1]; });
    lib.add("min", {lib.any, lib.any},
            [](Interp& in, const Args& a) { return less(in, a[0], a[1], "<") ? a[0] : a[1]; });
    lib.add("even", {lib.any},
            [](Interp& in, const Args& a) { return Value::boolean(isEven(in, a[0])); });
    lib.add("odd", {lib.any},
            [](Interp& in, const Args& a) { return Value::boolean(!isEven(in, a[0])); });
    // If the operator accepts these arguments it decides the result. Otherwise the two type names
    // are compared as strings. Each lambda captures its own `std::string` copy of the operator.
    for (const char* op : {"<", ">"}) {
        const std::string o = op;
        lib.add(o == "<" ? "lt" : "gt", {lib.any, lib.any}, [o](Interp& in, const Args& a) {
            const Value fn = operatorFunction(in, o.c_str());
            if (in.isCallable(fn, a))
                return Value::boolean(less(in, a[0], a[1], o.c_str()));
            const bool byName = o == "<" ? in.typeName(a[0]) < in.typeName(a[1])
                                         : in.typeName(a[0]) > in.typeName(a[1]);
            return Value::boolean(byName);
        });
    }
    lib.add("eq", {lib.any, lib.any},
            [](Interp& in, const Args& a) { return Value::boolean(in.equals(a[0], a[1], true)); });
    // The returned one-argument function calls `pushInto` on the captured target, so it works only
    // for string and Vector targets.
    lib.add("back_inserter", {lib.any}, [](Interp&, const Args& a) {
        const Value target = a[0];
        auto push = [target](Interp&, const Args& x) {
            pushInto(target, x[0]);
            return Value::voidValue();
        };
        return Value::function(std::make_shared<NativeFunction>(
            std::vector<ParamSpec>{ParamSpec::any()}, std::move(push)));
    });
    // Returns an empty value of the argument's type. Numbers keep their kind with value zero.
    // Unlisted types throw `BadCast`.
    lib.add("new", {lib.any}, [](Interp&, const Args& a) {
        const Value& x = a[0];
        if (x.is<VectorData>())
            return freshOf(VectorData{});
        if (x.is<MapData>())
            return freshOf(MapData{});
        if (x.is<std::string>())
            return freshOf(std::string());
        if (x.isNumber())
            return fresh(Value::number(Number::fromUnsigned(x.get<Number>().kind, 0)));
        if (x.is<bool>())
            return Value::boolean(false);
        if (x.is<DynObject>())
            return freshOf(DynObject{});
        throw BadCast{};
    });
}

}  // namespace

// Each group registers its functions into the same `Lib`.
void installFunctionalLibrary(Lib& lib) {
    installIteration(lib);
    installSlicing(lib);
    installPairing(lib);
    installComparisons(lib);
}

}  // namespace vnx::script
