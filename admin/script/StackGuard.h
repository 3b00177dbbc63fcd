// Keeps the tree-walking evaluator from overflowing the native stack: deep
// recursion in a script (or a self-containing container) ends with a
// LimitError while enough stack remains to unwind and report it.
#pragma once

namespace vnx::script {

class StackGuard {
public:
    // Throws LimitError when this thread's stack is nearly used up.
    static void check() {
        char here;
        if (&here < limit())
            fail();
    }

private:
    static char* limit();
    [[noreturn]] static void fail();
};

}  // namespace vnx::script
