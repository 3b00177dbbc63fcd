// The hub reader's wait: which messages count as transfer requests and
// replies, that the wait ends exactly when the socket has input (or its
// time runs out), that a request sent meanwhile does not end it early, and
// that the reader sleeps rather than polls while nothing is outstanding or
// the hub answers slowly.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "hub/ProtocolMsg.h"
#include "hub/ReplyWait.h"
#include "hub/SpinBudget.h"

using namespace std::chrono_literals;

namespace {

// Waits until the thread `tid` (once known) sleeps in the kernel.
bool waitUntilAsleep(const std::atomic<pid_t>& tid) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        if (tid.load() != 0) {
            std::ifstream stat("/proc/self/task/" + std::to_string(tid.load()) + "/stat");
            std::string line;
            std::getline(stat, line);
            // The state follows the name in parentheses.
            const size_t close = line.rfind(')');
            if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S')
                return true;
        }
        std::this_thread::yield();
    }
    return false;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

class ReplyWaitTest : public ::testing::Test {
protected:
    ReplyWaitTest() {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        reader = ends[0];
        hub = ends[1];
    }
    ~ReplyWaitTest() override {
        ::close(reader);
        ::close(hub);
    }

    void hubAnswers() { ASSERT_EQ(::write(hub, "r", 1), 1); }

    // Replies that came at once: the wait's budget then allows polling.
    void learnFastHub() {
        for (int i = 0; i < 20; ++i) {
            wait.expectReply();
            wait.replyReceived();
        }
    }

    int reader = -1;
    int hub = -1;
    ReplyWait wait;
};

TEST_F(ReplyWaitTest, TransferRequestsAndRepliesAreTheDevicesTraffic) {
    struct Case {
        uint8_t type;
        bool request;
        bool reply;
    };
    const Case cases[] = {
        {MSG_CONTROL_REQUEST, true, false}, {MSG_BULK_INT_REQUEST, true, false},
        {MSG_CLEAR_HALT, true, false},      {MSG_CANCEL_ENDPOINT, true, false},
        {MSG_ISO_REQUEST, true, false},     {MSG_ISO_REQUEST_V2, true, false},
        {MSG_CONTROL_ACK, false, true},     {MSG_BULK_INT_ACK, false, true},
        {MSG_CLEAR_HALT_ACK, false, true},  {MSG_CANCEL_ENDPOINT_ACK, false, true},
        {MSG_ISO_ACK, false, true},         {MSG_ISO_ACK_COMPACT, false, true},
        {MSG_DRIVER_REPLY_24, false, true}, {MSG_DRIVER_REPLY_62, false, true},
        {MSG_PING, false, false},           {MSG_PING_REPLY, false, false},
        {MSG_DEVICE_BIND, false, false},    {MSG_DEVICE_BIND_ACK, false, false},
        {MSG_LOGIN_REPLY, false, false},    {MSG_TIME_REQUEST, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplyWait::isTransferRequest(c.type), c.request) << int(c.type);
        EXPECT_EQ(ReplyWait::isTransferReply(c.type), c.reply) << int(c.type);
    }
}

TEST_F(ReplyWaitTest, RepliesWithoutRequestsNeverMakeTheCountNegative) {
    wait.replyReceived();
    EXPECT_EQ(wait.outstanding(), 0);
    wait.expectReply();
    wait.expectReply();
    EXPECT_EQ(wait.outstanding(), 2);
    for (int i = 0; i < 3; ++i)
        wait.replyReceived();
    EXPECT_EQ(wait.outstanding(), 0);
    wait.expectReply();
    EXPECT_EQ(wait.outstanding(), 1);
}

TEST_F(ReplyWaitTest, EndsWithInputOrItsTimeWhateverIsOutstanding) {
    for (const bool outstanding : {false, true}) {
        SCOPED_TRACE(outstanding ? "a request outstanding" : "nothing outstanding");
        if (outstanding) {
            learnFastHub();
            wait.expectReply();
        }
        // Nothing comes: the time runs out.
        EXPECT_EQ(wait.waitReadable(reader, 30), 0);
        // Input that is there already ends the wait at once.
        hubAnswers();
        EXPECT_EQ(wait.waitReadable(reader, 20000), 1);
        char byte;
        ASSERT_EQ(::read(reader, &byte, 1), 1);
        if (outstanding)
            wait.replyReceived();
    }
}

TEST_F(ReplyWaitTest, ARequestSentDuringTheSleepDoesNotEndTheWaitBeforeItsReply) {
    learnFastHub();
    std::atomic<pid_t> readerThread{0};
    auto reading = std::async(std::launch::async, [&] {
        readerThread = static_cast<pid_t>(::syscall(SYS_gettid));
        return wait.waitReadable(reader, 20000);
    });
    // The reader sleeps with nothing outstanding; a request wakes it to
    // poll for the reply, but only the reply ends its wait.
    ASSERT_TRUE(waitUntilAsleep(readerThread));
    wait.expectReply();
    EXPECT_EQ(reading.wait_for(200ms), std::future_status::timeout);
    hubAnswers();
    ASSERT_EQ(reading.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(reading.get(), 1);
}

TEST_F(ReplyWaitTest, AskedToLookAgainTheSleepingReaderReturnsToItsLink) {
    std::atomic<pid_t> readerThread{0};
    auto reading = std::async(std::launch::async, [&] {
        readerThread = static_cast<pid_t>(::syscall(SYS_gettid));
        return wait.waitReadable(reader, 20000);
    });
    ASSERT_TRUE(waitUntilAsleep(readerThread));
    wait.lookAgain();
    ASSERT_EQ(reading.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(reading.get(), 1);
    // Asked before it waits: it returns at once, once.
    wait.lookAgain();
    EXPECT_EQ(wait.waitReadable(reader, 20000), 1);
    EXPECT_EQ(wait.waitReadable(reader, 30), 0);
}

TEST_F(ReplyWaitTest, SleepsWithoutPollingWhenNothingIsOutstandingOrTheHubIsSlow) {
    // Nothing outstanding: the wait sleeps.
    learnFastHub();
    double before = threadCpuMs();
    EXPECT_EQ(wait.waitReadable(reader, 300), 0);
    EXPECT_LT(threadCpuMs() - before, 50.0);

    // Outstanding, but the reply takes longer than the bound: one bounded
    // poll at most, then sleep, in every wait.
    wait.expectReply();
    for (int i = 0; i < 2; ++i) {
        before = threadCpuMs();
        EXPECT_EQ(wait.waitReadable(reader, 300), 0);
        EXPECT_LT(threadCpuMs() - before, 50.0);
    }
}

TEST(SpinBudget, PollsOnlyWhileTheAwaitedInputComesWithinTheBound) {
    SpinBudget budget;
    // Unknown at first: no polling until input has been seen to come fast.
    EXPECT_EQ(budget.bound().count(), 0);
    for (int i = 0; i < 20; ++i)
        budget.took(10us);
    EXPECT_EQ(budget.bound(), SpinBudget::kBound);
    // A poll in vain stops polling; a few quick answers bring it back.
    budget.missed();
    EXPECT_EQ(budget.bound().count(), 0);
    for (int i = 0; i < 3; ++i)
        budget.took(10us);
    EXPECT_EQ(budget.bound(), SpinBudget::kBound);
    // A long pause says only "slow": it is forgotten after a few quick ones.
    budget.took(10s);
    EXPECT_EQ(budget.bound().count(), 0);
    for (int i = 0; i < 8; ++i)
        budget.took(10us);
    EXPECT_EQ(budget.bound(), SpinBudget::kBound);
    // Input that keeps taking longer than the bound: no polling.
    for (int i = 0; i < 20; ++i)
        budget.took(SpinBudget::kBound * 2);
    EXPECT_EQ(budget.bound().count(), 0);
}

}  // namespace
