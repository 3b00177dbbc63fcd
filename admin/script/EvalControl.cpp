// Conditionals, loops, switch, jumps and exception handling.
#include <exception>

#include "admin/script/Dispatch.h"
#include "admin/script/EvalSupport.h"

namespace vnx::script {

namespace {

// After a loop body: true when the loop must stop.
bool loopShouldStop(Interp& in) {
    // Break is consumed here and stops the loop. Continue is consumed and the loop goes on. Return
    // stays set, so it propagates out of the loop.
    switch (in.flow) {
        case Flow::Break:
            in.flow = Flow::Normal;
            return true;
        case Flow::Continue:
            in.flow = Flow::Normal;
            return false;
        case Flow::Return:
            return true;
        default:
            return false;
    }
}

const char* exceptionTypeName(const std::exception& e) {
    if (dynamic_cast<const ArithmeticError*>(&e))
        return "arithmetic_error";
    // std::out_of_range derives from std::logic_error, so it must be tested before logic_error to
    // get its own name.
    if (dynamic_cast<const std::out_of_range*>(&e))
        return "out_of_range";
    if (dynamic_cast<const std::runtime_error*>(&e))
        return "runtime_error";
    if (dynamic_cast<const std::logic_error*>(&e))
        return "logic_error";
    return "exception";
}

}  // namespace

Value IfNode::eval(Interp& in) const {
    in.descend();
    // With no else branch and a false condition, the result is void.
    if (condition(cond->eval(in)))
        return then->eval(in);
    if (otherwise)
        return otherwise->eval(in);
    return Value::voidValue();
}

Value WhileNode::eval(Interp& in) const {
    for (;;) {
        // Each iteration is charged a step before its condition, so an empty-bodied loop still
        // reads the budget.
        in.step();
        if (!condition(cond->eval(in)))
            break;
        body->eval(in);
        if (loopShouldStop(in))
            break;
    }
    return Value::voidValue();
}

Value ForNode::eval(Interp& in) const {
    // The scope wraps init, so a loop variable declared there ends with the loop.
    ScopeGuard scope(in.stack);
    if (init)
        init->eval(in);
    for (;;) {
        in.step();
        if (cond && !condition(cond->eval(in)))
            break;
        body->eval(in);
        if (loopShouldStop(in))
            break;
        // After a continue, loopShouldStop returns false, so the step expression still runs.
        if (step)
            step->eval(in);
    }
    return Value::voidValue();
}

Value SwitchNode::eval(Interp& in) const {
    const Value subject = this->subject->eval(in);
    bool matched = false;
    for (const Case& c : cases) {
        in.step();
        // Cases fall through: once one matches, later case values are not evaluated, and their
        // bodies run until a jump. A case with no value matches where it stands.
        if (c.value && !matched && !in.equals(subject, c.value->eval(in), false))
            continue;
        matched = true;
        c.body->eval(in);
        // Break is consumed by the switch. Continue and return stay set for the enclosing loop or
        // function.
        if (in.flow == Flow::Break) {
            in.flow = Flow::Normal;
            break;
        }
        if (in.flow != Flow::Normal)
            break;
    }
    return Value::voidValue();
}

Value BreakNode::eval(Interp& in) const {
    // Setting the flow is enough: runStatements stops the sequence, and the nearest loop or switch
    // consumes it.
    in.flow = Flow::Break;
    return Value::voidValue();
}

Value ContinueNode::eval(Interp& in) const {
    in.flow = Flow::Continue;
    return Value::voidValue();
}

Value ReturnNode::eval(Interp& in) const {
    Value v = value ? value->eval(in) : Value::voidValue();
    // The value is kept for the function call and also returned, so it is the last value of the
    // statement sequence.
    in.returnValue = v;
    in.flow = Flow::Return;
    return v;
}

namespace {

// Runs `finally` with the jump in progress (a return) set aside, unless the
// finally block makes its own jump.
void runFinally(Interp& in, const NodePtr& finally) {
    if (!finally)
        return;
    const Flow saved = in.flow;
    Value savedReturn = in.returnValue;
    // The finally block runs with normal flow. If it makes no jump of its own, the pending jump
    // and return value are restored. So `return 1` with a finally doing `x = 2` still returns 1,
    // while a finally doing `return 3` returns 3.
    in.flow = Flow::Normal;
    finally->eval(in);
    if (in.flow == Flow::Normal) {
        in.flow = saved;
        in.returnValue = std::move(savedReturn);
    }
}

// Finds the catch clause for a thrown value and runs it. False when none
// takes the value.
bool handle(Interp& in, const TryNode& t, const Value& thrown, Value& result) {
    for (const TryNode::Catch& c : t.catches) {
        // Clauses are tried in order, and a typed clause first filters by the thrown value's type.
        if (!c.typeName.empty() && !paramAccepts(in, ParamSpec::named(c.typeName), thrown, false)) {
            continue;
        }
        // Each clause gets its own scope, so its variable is visible to the guard and body and
        // then popped.
        ScopeGuard scope(in.stack);
        if (c.hasVariable)
            in.stack.declare(c.id, thrown);
        // A false guard moves on to the next clause rather than ending the search.
        if (c.guard && !condition(c.guard->eval(in)))
            continue;
        result = c.body->eval(in);
        return true;
    }
    return false;
}

}  // namespace

Value TryNode::eval(Interp& in) const {
    Value result;
    Value thrown;
    std::exception_ptr original;  // a C++ exception, rethrown as it came
    try {
        result = body->eval(in);
    } catch (const EvalError&) {
        runFinally(in, finally);
        throw;
    } catch (const ThrownValue& t) {
        thrown = t.value();
    } catch (const std::exception& e) {
        // A native exception becomes a script value whose type is chosen by exceptionTypeName. For
        // example, std::out_of_range from a vector index gets the "out_of_range" type.
        ExceptionData data;
        data.type = in.types.exceptionType(exceptionTypeName(e));
        data.what = e.what();
        data.original = std::current_exception();
        original = data.original;
        thrown = makeValue(std::move(data));
    }
    if (thrown) {
        bool handled = false;
        // A throw from a catch guard or body still runs finally before propagating.
        try {
            handled = handle(in, *this, thrown, result);
        } catch (...) {
            runFinally(in, finally);
            throw;
        }
        if (!handled) {
            runFinally(in, finally);
            // An unhandled native exception is rethrown as its own C++ exception, and a script
            // value as a ThrownValue.
            if (original)
                std::rethrow_exception(original);
            throw ThrownValue(thrown);
        }
    }
    runFinally(in, finally);
    return result;
}

}  // namespace vnx::script
