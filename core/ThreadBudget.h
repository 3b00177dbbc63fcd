#pragma once
// How many threads of ours may run at once. Every thread of ours
// (JoinableThread) takes room in a budget while its body runs: the process's
// own, or a share of it that one owner took for all its threads at once.
//
// A process can start only so many threads: the system counts them against
// the user's process limit, and each reserves its stack in the address
// space. The toolkit's own threads come from the same room, and the toolkit
// ends the process when one of them cannot start (opening a dialog starts a
// font thread), so the client must never use up what the process can start.
// Multicast DNS lets anyone on the network appear as hundreds of hubs, each
// wanting a connection with several threads: those threads are held to the
// process's budget, which leaves room for the toolkit, and a hub whose
// connection finds no room waits (hub/ConnectionManager.h).
//
// A share is taken whole: a hub connection takes room for every thread it
// may run before it starts any, so it never comes up half-way. What a share
// takes counts in its budget until the share goes, whether its threads run
// or not.
//
// Any thread.

#include <sys/resource.h>

#include <cstddef>
#include <memory>
#include <mutex>

class ThreadBudget : public std::enable_shared_from_this<ThreadBudget> {
public:
    // The most threads of ours the process runs at once, whatever its limits.
    static constexpr std::size_t kMostThreads = 4096;
    // Of a finite limit on the user's processes and threads, what is left to
    // the toolkit's threads, the main thread and the programs the client
    // runs: a quarter of it, and at least this many.
    static constexpr std::size_t kToolkitThreads = 32;
    // What a thread costs in address space besides its stack: its guard
    // page, its descriptor and thread-local storage, with margin.
    static constexpr std::size_t kThreadOverheadBytes = std::size_t{64} << 10;
    // The address space the C library reserves for each heap of its own
    // that it gives threads allocating at once (an arena).
    static constexpr std::size_t kHeapArenaBytes = std::size_t{64} << 20;

    // A budget of its own of `capacity` threads (the process's is
    // process()).
    explicit ThreadBudget(std::size_t capacity);
    // A share gives its room back to the budget it came from.
    ~ThreadBudget();
    ThreadBudget(const ThreadBudget&) = delete;
    ThreadBudget& operator=(const ThreadBudget&) = delete;

    // The process's budget, sized once from its limits (capacityFromLimits).
    static const std::shared_ptr<ThreadBudget>& process();
    // The process's budget for the limits on the user's processes and
    // threads (RLIMIT_NPROC) and on the address space (RLIMIT_AS), with
    // stacks of stackBytes: kMostThreads, less where a limit is finite. At
    // least 1.
    static std::size_t capacityFromLimits(const rlimit& threads, const rlimit& addressSpace,
                                          std::size_t stackBytes);

    // The most heaps (arenas) the C library may make under a limit on the
    // address space, or 0 to leave its own bound. It makes up to eight per
    // core as threads allocate at once, each reserving kHeapArenaBytes: on
    // eight cores all of a 4 GiB limit, leaving no room for a thread's stack
    // or a large block. Under a finite limit the heaps get a quarter of it,
    // as the stacks of ours do, and never more than the library's own bound.
    static int heapArenasFor(const rlimit& addressSpace, unsigned cores);

    // A share of `count` threads taken out of this budget, so that threads
    // started on it never find this budget spent; null when taking it would
    // leave fewer than keepFree threads here.
    std::shared_ptr<ThreadBudget> share(std::size_t count, std::size_t keepFree);

    // Takes room for one thread; false when none is left.
    bool take();
    // Gives back what take took.
    void giveBack();

    std::size_t capacity() const { return capacity_; }
    // Threads running on this budget and room held by its shares.
    std::size_t used() const;

private:
    const std::size_t capacity_;
    std::shared_ptr<ThreadBudget> parent_;
    mutable std::mutex mutex_;
    std::size_t used_ = 0;  // guarded by mutex_
};
