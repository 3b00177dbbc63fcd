/*
 * Counts threads against a fixed capacity under a mutex. take and giveBack move one unit at a
 * time, while share moves a whole block into a child budget; the child keeps its parent alive and
 * returns the block when it is destroyed. The process budget is sized once from the system limits.
 * capacityFromLimits and heapArenasFor depend only on their arguments, so their arithmetic can be
 * checked with any rlimit values.
 */
#include "core/ThreadBudget.h"

#include <algorithm>

#include "core/JoinableThread.h"

ThreadBudget::ThreadBudget(std::size_t capacity) : capacity_(capacity) {}

ThreadBudget::~ThreadBudget() {
    if (!parent_)
        return;
    // A share returns its whole count, whether or not its own threads have all given theirs back.
    std::lock_guard<std::mutex> lock(parent_->mutex_);
    parent_->used_ -= capacity_;
}

const std::shared_ptr<ThreadBudget>& ThreadBudget::process() {
    // Never destroyed: threads may end while the process ends.
    static const auto* budget = [] {
        // If getrlimit fails, these values stay infinite, so the budget falls back to
        // kMostThreads.
        rlimit threads{RLIM_INFINITY, RLIM_INFINITY};
        rlimit addressSpace{RLIM_INFINITY, RLIM_INFINITY};
        getrlimit(RLIMIT_NPROC, &threads);
        getrlimit(RLIMIT_AS, &addressSpace);
        return new std::shared_ptr<ThreadBudget>(std::make_shared<ThreadBudget>(
            capacityFromLimits(threads, addressSpace, JoinableThread::kStackBytes)));
    }();
    return *budget;
}

std::size_t ThreadBudget::capacityFromLimits(const rlimit& threads, const rlimit& addressSpace,
                                             std::size_t stackBytes) {
    std::size_t capacity = kMostThreads;
    if (threads.rlim_cur != RLIM_INFINITY) {
        // The limit counts every thread and process of the user, the
        // toolkit's threads among them.
        const std::size_t limit = static_cast<std::size_t>(threads.rlim_cur);
        // Example: a limit of 200 leaves min(100, max(32, 50)) = 50 to others and 150 to us; a
        // limit of 40 leaves min(20, 32) = 20, which is half.
        const std::size_t others = std::min(limit / 2, std::max(kToolkitThreads, limit / 4));
        capacity = std::min(capacity, limit - others);
    }
    if (addressSpace.rlim_cur != RLIM_INFINITY) {
        // A quarter of the address space for the stacks of ours; the rest
        // holds the libraries, the heaps and what the hubs send.
        const std::size_t quarter = static_cast<std::size_t>(addressSpace.rlim_cur / 4);
        // Example: a 4 GiB limit with 1 MiB stacks gives 1 GiB / 1088 KiB = 963 threads.
        capacity = std::min(capacity, quarter / (stackBytes + kThreadOverheadBytes));
    }
    return std::max<std::size_t>(capacity, 1);
}

int ThreadBudget::heapArenasFor(const rlimit& addressSpace, unsigned cores) {
    if (addressSpace.rlim_cur == RLIM_INFINITY)
        return 0;
    const std::size_t quarter = static_cast<std::size_t>(addressSpace.rlim_cur / 4);
    // Example: a 4 GiB limit on 8 cores gives min(1 GiB / 64 MiB, 64) = 16 arenas; zero cores
    // count as one.
    const std::size_t libraryBound = std::size_t{8} * std::max(cores, 1u);
    return static_cast<int>(
        std::max<std::size_t>(1, std::min(quarter / kHeapArenaBytes, libraryBound)));
}

std::shared_ptr<ThreadBudget> ThreadBudget::share(std::size_t count, std::size_t keepFree) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Example: a capacity of 150 with 100 used refuses a share of 10 with keepFree 45, since
        // 155 exceeds 150.
        if (used_ + count + keepFree > capacity_)
            return nullptr;
        used_ += count;
    }
    auto part = std::make_shared<ThreadBudget>(count);
    // The share holds its parent so that its destructor can still hand the count back.
    part->parent_ = shared_from_this();
    return part;
}

bool ThreadBudget::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (used_ >= capacity_)
        return false;
    ++used_;
    return true;
}

void ThreadBudget::giveBack() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (used_ > 0)
        --used_;
}

std::size_t ThreadBudget::used() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return used_;
}
