// Threads of ours: their log records reach the process's log target at once,
// in order and stamped when they were made, what the toolkit keeps for a
// thread that logs is freed when the thread ends, each runs on a small stack,
// and a start finds room in its thread budget or is refused; a body that
// ends by an exception gives its room back, lets its join go and is logged.

#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>
#include <wx/log.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/JoinableThread.h"
#include "core/ThreadBudget.h"
#include "core/ThreadLog.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of bytes the program has allocated and not freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Heap bytes in use by the program.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A target that keeps every record as it comes, on whatever thread.
class Recorder : public wxLog {
public:
    struct Record {
        wxString text;
        wxLongLong_t madeMs;
    };
    std::vector<Record> records() {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }

protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo& info) override {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back({msg, info.timestampMS});
    }

private:
    std::mutex mutex_;
    std::vector<Record> records_;
};

TEST(JoinableThread, ItsLogRecordsReachTheTargetAtOnceAndInOrder) {
    Recorder recorder;
    const ProcessLogTargets previous = setProcessLogTarget(&recorder);
    std::atomic<int> logged{0};
    std::atomic<bool> checked{false};
    std::vector<size_t> seenAfter;
    JoinableThread thread;
    const wxLongLong_t before = wxGetUTCTimeMillis().GetValue();
    ASSERT_TRUE(thread.start("test-logger", [&] {
        for (int i = 0; i < 3; ++i) {
            wxLogMessage("record %d", i);
            logged = i + 1;
            // The test looks before the next record: nothing waits for the
            // main thread to be idle.
            while (!checked.exchange(false))
                std::this_thread::yield();
        }
    }));
    for (int i = 1; i <= 3; ++i) {
        while (logged.load() < i)
            std::this_thread::yield();
        seenAfter.push_back(recorder.records().size());
        checked = true;
    }
    thread.join();
    restoreProcessLogTarget(previous);

    EXPECT_EQ(seenAfter, (std::vector<size_t>{1, 2, 3}));
    const auto records = recorder.records();
    ASSERT_EQ(records.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].text, wxString::Format("record %d", i));
        EXPECT_GE(records[i].madeMs, before);
    }
}

// A target that only counts, so that it keeps no memory of its own.
class Counter : public wxLog {
public:
    std::atomic<int> count{0};

protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override { ++count; }
};

TEST(JoinableThread, AThreadThatLogsLeavesNothingOfTheToolkitsBehind) {
    Counter counter;
    const ProcessLogTargets previous = setProcessLogTarget(&counter);
    struct Case {
        const char* name;
        std::function<void()> body;
    };
    const Case cases[] = {
        {"logging", [] { wxLogMessage("a line"); }},
        {"asking whether logging is on", [] { (void)wxLog::IsEnabled(); }},
        {"silent", [] {}},
    };
    constexpr int kThreads = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto runOne = [&] {
            JoinableThread thread;
            ASSERT_TRUE(thread.start("test-thread", c.body));
            thread.join();
        };
        for (int i = 0; i < 20; ++i)
            runOne();
        const size_t before = heapInUse();
        for (int i = 0; i < kThreads; ++i)
            runOne();
        const double perThread =
            (static_cast<double>(heapInUse()) - static_cast<double>(before)) / kThreads;
        // A plain thread that logs leaves some 1.6 KB of the toolkit's behind.
        EXPECT_LT(perThread, 64.0);
    }
    restoreProcessLogTarget(previous);
    EXPECT_EQ(counter.count.load(), 420);
}

// The name the system shows for the calling thread.
std::string systemName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(JoinableThread, TheSystemShowsItsNameCutToFifteenCharacters) {
    // Given name -> the name shown.
    const std::vector<std::pair<std::string, std::string>> names{
        {"hub-reader", "hub-reader"},
        {"exactly-15-char", "exactly-15-char"},
        {"a-name-longer-than-fifteen", "a-name-longer-t"},
    };
    for (const auto& [given, shown] : names) {
        std::string seen;
        JoinableThread thread;
        ASSERT_TRUE(thread.start(given.c_str(), [&] { seen = systemName(); }));
        thread.join();
        EXPECT_EQ(seen, shown) << given;
    }
}

TEST(JoinableThread, ABoundedJoinSaysWhetherTheThreadEnded) {
    JoinableThread never;
    EXPECT_TRUE(never.joinWithin(std::chrono::milliseconds(0)));

    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    JoinableThread thread;
    ASSERT_TRUE(thread.start("test-held", [&] {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return release; });
    }));
    EXPECT_FALSE(thread.joinWithin(std::chrono::milliseconds(50)));
    EXPECT_TRUE(thread.joinable());
    // A second start while it runs is refused.
    EXPECT_FALSE(thread.start("test-second", [] {}));
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    EXPECT_TRUE(thread.joinWithin(std::chrono::seconds(30)));
    EXPECT_FALSE(thread.joinable());
}

// The stack of the calling thread, in bytes.
size_t stackBytes() {
    pthread_attr_t attributes;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

// Each thread reserves its stack in the address space: the system's 8 MiB
// for every one let a few hundred hubs' threads take gigabytes of it.
TEST(JoinableThread, RunsOnAStackOfItsOwnSize) {
    size_t seen = 0;
    JoinableThread thread;
    ASSERT_TRUE(thread.start("test-stack", [&] { seen = stackBytes(); }));
    thread.join();
    EXPECT_GE(seen, JoinableThread::kStackBytes);
    // The system rounds up to whole pages and may add its own bits.
    EXPECT_LT(seen, JoinableThread::kStackBytes + (size_t{64} << 10));
}

TEST(JoinableThread, AStartFindsRoomInItsBudgetOrIsRefused) {
    const auto budget = std::make_shared<ThreadBudget>(1);
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    JoinableThread holder;
    ASSERT_TRUE(holder.start(
        "test-holder",
        [&] {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [&] { return release; });
        },
        budget));
    // Refused like a start the system refuses: nothing runs.
    bool ran = false;
    JoinableThread refused;
    EXPECT_FALSE(refused.start(
        "test-refused", [&] { ran = true; }, budget));
    EXPECT_FALSE(refused.joinable());
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    holder.join();
    // The room came back when the body ended.
    EXPECT_EQ(budget->used(), 0u);
    ASSERT_TRUE(refused.start(
        "test-refused", [&] { ran = true; }, budget));
    refused.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(budget->used(), 0u);
}

// The toolkit catches what a thread's body throws, ends that thread and the
// process goes on; the thread's room in its budget must come back with it,
// or each such thread shrinks the budget for good.
TEST(JoinableThread, ABodyEndedByAnExceptionGivesItsRoomBackAndItsJoinReturns) {
    struct Case {
        const char* what;
        std::function<void()> body;
        const char* logged;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"a standard error", [] { throw std::runtime_error("no room for the frame"); },
         "no room for the frame"},
        {"something else", [] { throw 7; }, "an exception of unknown type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::LogCapture log;
        const auto budget = std::make_shared<ThreadBudget>(1);
        JoinableThread thrower;
        ASSERT_TRUE(thrower.start("test-throws", c.body, budget));
        // Ended at once, not after the whole bound.
        EXPECT_TRUE(thrower.joinWithin(testing_support::kDefaultDeadline));
        EXPECT_FALSE(thrower.joinable());
        EXPECT_EQ(budget->used(), 0u);
        // Not silent: the log says which thread and why.
        EXPECT_TRUE(log.contains(wxLOG_Error, "The test-throws thread ended by an exception"))
            << log.text();
        EXPECT_TRUE(log.contains(c.logged)) << log.text();

        // The next start finds the room, on the same thread object and on another.
        bool ran = false;
        ASSERT_TRUE(thrower.start(
            "test-after", [&] { ran = true; }, budget));
        thrower.join();
        EXPECT_TRUE(ran);
        JoinableThread next;
        ASSERT_TRUE(next.start(
            "test-next", [] {}, budget));
        next.join();
        EXPECT_EQ(budget->used(), 0u);
    }
}

}  // namespace
