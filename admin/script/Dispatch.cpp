#include "admin/script/Dispatch.h"

#include <algorithm>

#include "admin/script/Interp.h"

namespace vnx::script {

namespace {

const TypeDesc* namedType(Interp& in, const ParamSpec& p) {
    return p.kind == ParamSpec::Kind::Exact ? p.type : in.types.find(p.typeName);
}

bool typeAccepts(Interp& in, const TypeDesc* want, const Value& arg, bool allowArith) {
    const TypeDesc* have = in.typeOf(arg);
    if (have == want)
        return true;
    if (allowArith && want->kind == TypeKind::Number && have->kind == TypeKind::Number)
        return true;
    if (want->kind == TypeKind::Exception && have->kind == TypeKind::Exception) {
        return TypeRegistry::derivesFrom(have, want);
    }
    if (have->kind == TypeKind::Host && want->kind == TypeKind::Host &&
        in.types.converts(have, want)) {
        return true;
    }
    return in.userConversions.count({have, want}) != 0;
}

}  // namespace

bool paramAccepts(Interp& in, const ParamSpec& p, const Value& arg, bool allowArith) {
    switch (p.kind) {
        case ParamSpec::Kind::Any:
            return true;
        case ParamSpec::Kind::Number:
            return arg.isNumber();
        case ParamSpec::Kind::Named:
            if (p.typeName == "Object")
                return true;
            if (p.typeName == "Number")
                return arg.isNumber();
            if (arg.is<DynObject>()) {
                return p.typeName == "Dynamic_Object" ||
                       arg.get<DynObject>().typeName == p.typeName;
            }
            break;
        case ParamSpec::Kind::Exact:
            if (p.mutableRef && arg.isConst())
                return false;
            if (p.nonNullHost && arg.is<HostData>() && !arg.get<HostData>().ptr)
                return false;
            break;
    }
    const TypeDesc* want = namedType(in, p);
    return want && typeAccepts(in, want, arg, allowArith);
}

namespace {
// paramExact with the argument's type already known.
bool exactFor(Interp& in, const ParamSpec& p, const Value& arg, const TypeDesc* have) {
    switch (p.kind) {
        case ParamSpec::Kind::Any:
            return false;
        case ParamSpec::Kind::Number:
            // Stands for one overload per number type, each an exact match.
            return arg.isNumber();
        case ParamSpec::Kind::Named:
            if (arg.is<DynObject>())
                return arg.get<DynObject>().typeName == p.typeName;
            break;
        case ParamSpec::Kind::Exact:
            // A parameter the function changes takes no const value: not
            // exactly, and (paramAccepts) not at all.
            if (p.mutableRef && arg.isConst())
                return false;
            // An instance of a script class matches its class more exactly than
            // the generic object type, so class-specific functions come first.
            if (arg.is<DynObject>())
                return arg.get<DynObject>().typeName == p.type->name;
            break;
    }
    const TypeDesc* want = namedType(in, p);
    return want && want == have;
}
}  // namespace

bool paramExact(Interp& in, const ParamSpec& p, const Value& arg) {
    return exactFor(in, p, arg, in.typeOf(arg));
}

Value convertArg(Interp& in, const ParamSpec& p, const Value& arg) {
    if (p.kind == ParamSpec::Kind::Any || p.kind == ParamSpec::Kind::Number)
        return arg;
    if (p.kind == ParamSpec::Kind::Named && arg.is<DynObject>())
        return arg;
    const TypeDesc* want = namedType(in, p);
    const TypeDesc* have = in.typeOf(arg);
    if (!want || want == have)
        return arg;
    if (want->kind == TypeKind::Number && arg.isNumber()) {
        return Value::number(arg.get<Number>().convertTo(want->num), arg.isConst());
    }
    if (have->kind == TypeKind::Host && want->kind == TypeKind::Host) {
        if (const HostConversion* c = in.types.conversion(have, want)) {
            const HostData& h = arg.get<HostData>();
            if (!h.ptr) {
                // Only a parameter that admits null gets this far with one.
                HostData out = h;
                out.type = want;
                return makeValue(std::move(out), arg.isConst());
            }
            void* converted = c->convert(h.ptr);
            if (!converted)
                throw BadCast{};
            HostData out = h;
            out.type = want;
            out.ptr = converted;
            return makeValue(std::move(out), arg.isConst());
        }
    }
    auto user = in.userConversions.find({have, want});
    if (user != in.userConversions.end())
        return user->second->call(in, {arg});
    return arg;
}

// Trying a candidate: a candidate refuses a call by throwing BadCast,
// ArityMismatch or GuardFailed, from its checks or from its body (a library
// function that finds its argument unfit, a host binding that cannot convert
// one); the refusal is swallowed and the next candidate is tried. So a
// function may throw them only before it changed anything a script can
// see. Any other exception (an EvalError, a thrown value, a limit) is the
// call's outcome and passes through. When every candidate refused,
// DispatchFailure goes to the call site, which reports it in the words of
// its syntax (Calls.cpp, the operators).
namespace {
template <typename Try>
bool attempt(Try tryIt) {
    try {
        return tryIt();
    } catch (const BadCast&) {
    } catch (const ArityMismatch&) {
    } catch (const GuardFailed&) {
    }
    return false;
}
}  // namespace

Value dispatch(Interp& in, const std::vector<FunctionPtr>& fns, const Args& args,
               DispatchMemo* memo) {
    struct Candidate {
        const Function* f;
        std::size_t diffs;
    };
    Candidate local[16];
    std::vector<Candidate> heap;
    Candidate* cands = local;
    std::size_t count = 0;
    if (fns.size() > 16) {
        in.work(fns.size() * Interp::kElementWork);
        heap.resize(fns.size());
        cands = heap.data();
    }
    // The argument types, found once for all the candidates.
    const std::size_t n = args.size();
    const TypeDesc* localTypes[8];
    std::vector<const TypeDesc*> heapTypes;
    const TypeDesc** types = localTypes;
    if (n > 8) {
        heapTypes.resize(n);
        types = heapTypes.data();
    }
    for (std::size_t i = 0; i < n; ++i)
        types[i] = in.typeOf(args[i]);
    Value result;
    const auto tryCandidate = [&](const Function* f) {
        return attempt([&] {
            if (!f->guardAccepts(in, args))
                return false;
            result = f->invoke(in, args);
            return true;
        });
    };
    // Script objects match by their class name, which the memo does not keep.
    if (memo && (n != 1 || args[0].is<DynObject>()))
        memo = nullptr;
    if (memo && memo->type && memo->type == types[0] && memo->isConst == args[0].isConst() &&
        memo->index < fns.size()) {
        // The first exact candidate, as the round below would find it; if
        // it refuses, the whole way below tries it once more, to no effect.
        if (tryCandidate(fns[memo->index].get()))
            return result;
    }
    // Round 0 (every parameter exact) as the candidates are met, in order: the
    // usual call ends at its first exact candidate without weighing the rest.
    // A candidate tried may define functions: the list is read by index,
    // as far as it went at the start.
    const std::size_t total = fns.size();
    for (std::size_t k = 0; k < total && k < fns.size(); ++k) {
        const Function* f = fns[k].get();
        const int a = f->arity();
        if (a == -1) {
            cands[count++] = {f, n};
            if (n == 0 && tryCandidate(f))
                return result;
        } else if (static_cast<std::size_t>(a) == n) {
            std::size_t diffs = 0;
            const auto& params = f->params();
            for (std::size_t i = 0; i < n && i < params.size(); ++i) {
                if (!exactFor(in, params[i], args[i], types[i]))
                    ++diffs;
            }
            cands[count++] = {f, diffs};
            if (diffs == 0 && memo) {
                *memo = {types[0], args[0].isConst(), k};
                memo = nullptr;  // the first one only
            }
            if (diffs == 0 && tryCandidate(f))
                return result;
        }
    }
    // Then fewer inexact parameters before more, each candidate's types
    // checked as a whole.
    for (std::size_t round = 1; round <= n; ++round) {
        for (std::size_t c = 0; c < count; ++c) {
            const Function* f = cands[c].f;
            if (cands[c].diffs != round || !f->acceptsTypes(in, args, false))
                continue;
            if (tryCandidate(f))
                return result;
        }
    }
    // One candidate that fits once numbers are converted, or none.
    const Function* match = nullptr;
    for (std::size_t c = 0; c < count; ++c) {
        const Function* f = cands[c].f;
        if (f->arity() < 0 || !f->acceptsTypes(in, args, true))
            continue;
        if (match)
            throw DispatchFailure{};
        match = f;
    }
    if (match && tryCandidate(match))
        return result;
    throw DispatchFailure{};
}

namespace {
int rank(const ParamSpec& p) {
    switch (p.kind) {
        case ParamSpec::Kind::Any:
            return 2;
        case ParamSpec::Kind::Number:
            return 1;
        default:
            return 0;
    }
}

bool before(const Function& a, const Function& b) {
    if (a.isScript() != b.isScript())
        return !a.isScript();
    if (a.isScript())
        return a.hasGuard() && !b.hasGuard();
    const auto& pa = a.params();
    const auto& pb = b.params();
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
        if (rank(pa[i]) != rank(pb[i]))
            return rank(pa[i]) < rank(pb[i]);
    }
    return false;
}
}  // namespace

void insertSorted(std::vector<FunctionPtr>& fns, FunctionPtr f) {
    auto pos =
        std::find_if(fns.begin(), fns.end(), [&](const FunctionPtr& e) { return before(*f, *e); });
    fns.insert(pos, std::move(f));
}

}  // namespace vnx::script
