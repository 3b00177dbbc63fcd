// Choosing among the functions of one name, and the internal failures the
// call sites turn into the interpreter's messages.
#pragma once

#include <vector>

#include "admin/script/Function.h"

namespace vnx::script {

// Internal: never leave the engine. Each call site (f(x), a.f(x), operators)
// reports them with its own text. The first three are also how overloads are
// chosen: a candidate throws one of them to refuse a call (wrong count, a
// guard that says no, an argument it cannot take), dispatch() swallows it and
// tries the next candidate, so a function throws them only before it changed
// anything a script can see. DispatchFailure: no candidate took the call.
struct ArityMismatch {};
struct GuardFailed {};
struct DispatchFailure {};
struct BadCast {};

// Whether `arg` fits the parameter; `allowArith` admits numbers of another
// kind for a numeric parameter.
bool paramAccepts(Interp& in, const ParamSpec& p, const Value& arg, bool allowArith);
// The argument is exactly of the parameter's declared type (no conversion).
bool paramExact(Interp& in, const ParamSpec& p, const Value& arg);
// The argument as the parameter receives it: numbers converted to a numeric
// parameter's kind, host pointers across a registered base/derived pair.
// Throws BadCast when a checked down-cast finds another class of object.
Value convertArg(Interp& in, const ParamSpec& p, const Value& arg);

// Picks the candidate: fewest inexact parameters first, in sorted order;
// then one unambiguous candidate with numeric conversions; the first that
// does not refuse (see above) runs. Throws DispatchFailure when nothing fits.
// With a memo (native functions only: their exactness depends on the
// argument's type and constness alone), a call with one argument of the
// type it remembers starts at the candidate it names.
Value dispatch(Interp& in, const std::vector<FunctionPtr>& fns, const Args& args,
               DispatchMemo* memo = nullptr);

// Overload order: native before script functions; among natives typed
// parameters before generic ones; among script functions guarded first;
// otherwise the order of definition.
void insertSorted(std::vector<FunctionPtr>& fns, FunctionPtr f);

}  // namespace vnx::script
