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
        char* limit = limit_;
        if (!limit)
            limit = computeLimit();
        if (&here < limit)
            fail();
    }

private:
    // This thread's limit once known (read on every check: no guard of its
    // own, unlike a thread_local with a computed initial value).
    static inline thread_local char* limit_ = nullptr;
    static char* computeLimit();
    [[noreturn]] static void fail();
};

}  // namespace vnx::script
