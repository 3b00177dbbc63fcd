#include "admin/script/StackGuard.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "admin/script/Errors.h"

namespace vnx::script {

namespace {
// Room kept free below the limit: enough for the deepest native call chain
// between two checks, for unwinding and for formatting the error, even with
// the sanitizers' larger frames.
constexpr std::size_t kReserve = 768 * 1024;
constexpr std::size_t kMaxAssumedStack = 256u * 1024 * 1024;
constexpr std::size_t kFallbackStack = 8u * 1024 * 1024;

char* findLimit() {
    char here;
    char* top = &here;
    std::size_t size = 0;
    char* low = nullptr;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0)
            low = static_cast<char*>(addr);
        pthread_attr_destroy(&attr);
    }
    if (!low || size == 0 || size > kMaxAssumedStack || low > top) {
        // Unknown or unlimited stack: assume the usual 8 MiB below this frame.
        size = kFallbackStack;
        const auto t = reinterpret_cast<std::uintptr_t>(top);
        return reinterpret_cast<char*>(t > size ? t - size + kReserve : 0);
    }
    const std::size_t reserve = std::min(kReserve, size / 2);
    return low + reserve;
}
}  // namespace

char* StackGuard::computeLimit() {
    limit_ = findLimit();
    return limit_;
}

void StackGuard::fail() {
    throw LimitError("Recursion too deep for the native stack");
}

}  // namespace vnx::script
