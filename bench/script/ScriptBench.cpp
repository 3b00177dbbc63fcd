// Times the script engine on the workloads that matter for administration
// scripts: recursion, string building, sorting with a script comparison and
// calls into host functions. Each should take well under a second on one core.
#include <chrono>
#include <cstdio>
#include <string>

#include "admin/script/Engine.h"

namespace {

using vnx::script::Engine;

struct Workload {
    const char* name;
    const char* code;
    const char* expected;  // to_string of the result, so a wrong run is noticed
};

const Workload kWorkloads[] = {
    {"recursive fib(25)",
     "def fib(n) { if (n < 2) { n } else { fib(n - 1) + fib(n - 2) } }\nfib(25)", "75025"},
    {"100,000 string appends",
     "var s = \"\"\nfor (var i = 0; i < 100000; ++i) { s += \"x\" }\ns.size()", "100000"},
    {"sort 10,000 elements with a script comparison", R"(
        var seed = 12345
        var data = []
        for (var i = 0; i < 10000; ++i) {
          seed = (seed * 1103515245 + 12345) % 2147483648
          data.push_back(seed % 100000)
        }
        def merge_sort(v, less) {
          var n = v.size()
          var src = v
          var width = 1
          while (width < n) {
            var dst = []
            var i = 0
            while (i < n) {
              var mid = min(i + width, n)
              var hi = min(i + 2 * width, n)
              var a = i
              var b = mid
              while (a < mid && b < hi) {
                if (less(src[b], src[a])) { dst.push_back(src[b]); ++b } else { dst.push_back(src[a]); ++a }
              }
              while (a < mid) { dst.push_back(src[a]); ++a }
              while (b < hi) { dst.push_back(src[b]); ++b }
              i += 2 * width
            }
            src = dst
            width *= 2
          }
          src
        }
        var sorted = merge_sort(data, fun(x, y) { x < y })
        var ok = true
        for (var k = 1; k < sorted.size(); ++k) { if (sorted[k - 1] > sorted[k]) { ok = false } }
        ok)",
     "true"},
    {"100,000 host function calls",
     "var s = 0\nfor (var i = 0; i < 100000; ++i) { s = HostAdd(s, 1) }\ns", "100000"},
};

}  // namespace

int main() {
    int failures = 0;
    for (const Workload& w : kWorkloads) {
        Engine engine;
        vnx::script::Limits limits;
        limits.maxSteps = 0;
        engine.setLimits(limits);
        engine.add("HostAdd", [](int a, int b) { return a + b; });
        const auto start = std::chrono::steady_clock::now();
        const std::string result = engine.describe(engine.eval(w.code));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
        const bool ok = result == w.expected;
        if (!ok)
            ++failures;
        std::printf("%-48s %9.1f ms  %s\n", w.name, ms,
                    ok ? "" : ("WRONG RESULT " + result).c_str());
    }
    return failures == 0 ? 0 : 1;
}
