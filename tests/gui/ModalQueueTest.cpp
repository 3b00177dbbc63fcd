// Modal requests from the bus are shown one at a time, in arrival order; a
// hub's wait for the user's own windows to close.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/ModalQueue.h"

namespace {

TEST(ModalQueue, RequestsArrivingWhileOneIsOpenWaitAndFollowInOrder) {
    ModalQueue queue;
    std::vector<std::string> trace;
    queue.run([&] {
        trace.push_back("open 1");
        // Two more arrive while the first is open (its modal loop dispatches
        // them): they wait.
        queue.run([&] { trace.push_back("open 2"); });
        queue.run([&] {
            trace.push_back("open 3");
            queue.run([&] { trace.push_back("open 4"); });
            trace.push_back("close 3");
        });
        EXPECT_EQ(queue.waiting(), 2u);
        EXPECT_TRUE(queue.busy());
        trace.push_back("close 1");
    });
    EXPECT_EQ(trace, (std::vector<std::string>{"open 1", "close 1", "open 2", "open 3", "close 3",
                                               "open 4"}));
    EXPECT_FALSE(queue.busy());
    EXPECT_EQ(queue.waiting(), 0u);
}

TEST(ModalQueue, AFullQueueRefusesRequestsAndAGivenLimitCountsAllThatWait) {
    ModalQueue queue;
    std::vector<bool> accepted;
    size_t shown = 0;
    queue.run([&] {
        ++shown;
        // While the first is open: under a limit of two, two wait and the
        // third is refused.
        for (int i = 0; i < 3; ++i)
            accepted.push_back(queue.run([&] { ++shown; }, 2));
        // Without a limit, requests wait up to the queue's capacity.
        while (queue.run([&] { ++shown; })) {
        }
        EXPECT_EQ(queue.waiting(), ModalQueue::kCapacity);
    });
    EXPECT_EQ(accepted, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(shown, 1 + ModalQueue::kCapacity);
    // With nothing open a request runs at once, whatever its limit.
    EXPECT_TRUE(queue.run([&] { ++shown; }, 0));
    EXPECT_EQ(shown, 2 + ModalQueue::kCapacity);
}

// While the user has a window of their own open, a hub's requests wait (up
// to the limit given) and the client's own show at once; the hub's follow in
// order once the user's windows have closed.
TEST(ModalQueue, AHubsRequestsWaitForTheUsersWindowsAndTheClientsOwnDoNot) {
    bool userBusy = true;
    ModalQueue queue([&] { return userBusy; });
    std::vector<std::string> trace;
    const auto hub = [&](const std::string& name) {
        return queue.run([&trace, name] { trace.push_back(name); }, 2, ModalQueue::Origin::Hub);
    };
    EXPECT_TRUE(hub("hub 1"));
    EXPECT_TRUE(queue.run([&] { trace.push_back("client"); }));
    EXPECT_TRUE(hub("hub 2"));
    EXPECT_FALSE(hub("hub 3"));
    EXPECT_FALSE(queue.busy());
    EXPECT_EQ(queue.waiting(), 2u);
    queue.resume();
    EXPECT_EQ(trace, std::vector<std::string>{"client"});

    userBusy = false;
    queue.resume();
    EXPECT_EQ(trace, (std::vector<std::string>{"client", "hub 1", "hub 2"}));
    EXPECT_EQ(queue.waiting(), 0u);
}

TEST(ModalQueue, ClearDropsWhatWaitsAndTellsEachInOrder) {
    ModalQueue queue;
    int shown = 0;
    std::vector<std::string> dropped;
    queue.run([&] {
        ++shown;
        queue.run([&] { ++shown; }, ModalQueue::kCapacity, ModalQueue::Origin::Client,
                  [&] { dropped.push_back("second"); });
        queue.run([&] { ++shown; });
        queue.run([&] { ++shown; }, ModalQueue::kCapacity, ModalQueue::Origin::Hub,
                  [&] { dropped.push_back("fourth"); });
        queue.clear();
    });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dropped, (std::vector<std::string>{"second", "fourth"}));
}

// The owner hears before each of a hub's requests shows, whether it waited
// for the user's windows, and when it has been shown; nothing of the
// client's own.
TEST(ModalQueue, TheOwnerIsToldOfEachHubsRequestAndWhetherItWaitedForTheUser) {
    bool userBusy = true;
    std::vector<std::string> trace;
    ModalQueue queue([&] { return userBusy; },
                     [&](ModalQueue::HubShows shows) {
                         trace.push_back(shows == ModalQueue::HubShows::Waited  ? "waited"
                                         : shows == ModalQueue::HubShows::Fresh ? "fresh"
                                                                                : "done");
                     });
    const auto show = [&trace](const std::string& name) {
        return [&trace, name] { trace.push_back(name); };
    };
    const auto hub = ModalQueue::Origin::Hub;
    queue.run(show("hub"), 2, hub);
    queue.run([&] {
        trace.push_back("client");
        queue.run(show("hub behind the client"), 2, hub);
    });
    userBusy = false;
    queue.resume();
    queue.run([&] {
        trace.push_back("client again");
        queue.run(show("hub behind it"), 2, hub);
    });
    queue.run(show("hub at once"), 2, hub);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"client", "waited", "hub", "done", "waited",
                                        "hub behind the client", "done", "client again", "fresh",
                                        "hub behind it", "done", "fresh", "hub at once", "done"}));
}

TEST(ModalQueue, StopsWhenItsOwnerWasDeletedWhileADialogWasOpen) {
    auto queue = std::make_unique<ModalQueue>();
    ModalQueue* raw = queue.get();
    int shown = 0;
    raw->run([&] {
        ++shown;
        raw->run([&] { ++shown; });
        queue.reset();  // the shut-down ran inside this dialog's modal loop
    });
    EXPECT_EQ(shown, 1);
}

}  // namespace
