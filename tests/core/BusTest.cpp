/*
 * Tests the bus that carries messages to the main thread. Handlers bound through BusBindings run
 * from the last bound to the first, and each passes the message on only by calling Skip. Payloads
 * are copied when posted and can be read back only as the class they were posted as. Messages from
 * other threads arrive in posting order and run on the main thread. Device and connection records
 * coalesce, and producers wait at the queue's bound of messages or of bytes. The tests post
 * through the support functions and reach the queue through busQueue(), then run what is waiting
 * with pumpPending or pumpUntil.
 */
#include <gtest/gtest.h>
#include <wx/log.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/Bus.h"
#include "core/BusQueue.h"
#include "core/records/BindAckEvent.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/StartServerAdminPayload.h"
#include "tests/support/BusHarness.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

// A payload class owned by these tests. Its wxString field lets a test change the sender's copy
// after posting and check that the handler still sees the old value.
struct TestPayload {
    int value = 0;
    wxString text;
};
// A second payload class, used to ask readPayload for a class other than the one that was posted.
struct OtherPayload {
    double x = 0;
};

// A receiver that records the order in which handlers ran.
struct Receiver {
    // All receivers in a test share one vector, so it records the order across handlers.
    std::vector<std::string>* trace;
    std::string name;
    // When true the handler calls Skip, which lets the bus go on to the handler bound before this
    // one.
    bool skip;
    void onMessage(wxThreadEvent& event) {
        trace->push_back(name);
        if (skip)
            event.Skip();
    }
};

// Bound first, second, third: third runs first and skips, second skips, then first runs. Once
// second stops skipping, first is never reached.
TEST(Bus, HandlersRunInReverseBindOrderAndSkipPassesOn) {
    std::vector<std::string> trace;
    Receiver first{&trace, "first", false};
    Receiver second{&trace, "second", true};
    Receiver third{&trace, "third", true};
    BusBindings bindings;
    bindings.bind(EVT_DEVICE_CHANGED, &Receiver::onMessage, &first);
    bindings.bind(EVT_DEVICE_CHANGED, &Receiver::onMessage, &second);
    bindings.bind(EVT_DEVICE_CHANGED, &Receiver::onMessage, &third);

    postMessage(EVT_DEVICE_CHANGED);
    // Posted messages wait in the queue until the main thread handles them, so the trace stays
    // empty until this call.
    pumpPending();
    EXPECT_EQ(trace, (std::vector<std::string>{"third", "second", "first"}));

    // A handler that does not skip ends the message there.
    trace.clear();
    second.skip = false;
    postMessage(EVT_DEVICE_CHANGED);
    pumpPending();
    EXPECT_EQ(trace, (std::vector<std::string>{"third", "second"}));
}

// Destroying a BusBindings unbinds what it bound. gone leaves scope at the closing brace, so only
// a's handler is still bound when the message is posted.
TEST(Bus, UnbindRemovesExactlyWhatWasBound) {
    std::vector<std::string> trace;
    Receiver a{&trace, "a", true};
    Receiver b{&trace, "b", true};
    BusBindings keep;
    keep.bind(EVT_REFRESH, &Receiver::onMessage, &a);
    {
        BusBindings gone;
        gone.bind(EVT_REFRESH, &Receiver::onMessage, &b);
    }
    postMessage(EVT_REFRESH);
    pumpPending();
    EXPECT_EQ(trace, (std::vector<std::string>{"a"}));
}

TEST(Bus, PayloadIsReadBackAsItsOwnCopy) {
    TestPayload received;
    int calls = 0;
    BusBindings bindings;
    bindings.bind(EVT_USE_DEVICE, [&](wxThreadEvent& event) {
        ++calls;
        EXPECT_TRUE(readPayload(event, &received));
    });
    TestPayload sent{42, "hub \xc3\xa9"};
    postMessage(EVT_USE_DEVICE, sent);
    // Changing the sender's object after posting must not reach the handler. The checks below
    // expect the text as it was when posted.
    sent.text = "changed after posting";
    pumpPending();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received.value, 42);
    EXPECT_EQ(received.text, wxString("hub \xc3\xa9"));
}

// A payload of the wrong class makes readPayload return false and leave the output at its default
// value of 0. The log must name the message id.
TEST(Bus, PayloadOfAnotherClassIsRefusedAndLogged) {
    LogCapture log;
    bool read = true;
    OtherPayload out;
    BusBindings bindings;
    bindings.bind(EVT_USE_DEVICE, [&](wxThreadEvent& event) { read = readPayload(event, &out); });

    postMessage(EVT_USE_DEVICE, TestPayload{7, "x"});
    pumpPending();
    EXPECT_FALSE(read);
    EXPECT_EQ(out.x, 0);
    EXPECT_TRUE(log.contains("EVT_USE_DEVICE")) << log.text();

    // A message that carries no payload at all is refused the same way.
    read = true;
    postMessage(EVT_USE_DEVICE);
    pumpPending();
    EXPECT_FALSE(read);
}

TEST(Bus, IntegerAndStringData) {
    int gotInt = 0;
    wxString gotString;
    BusBindings bindings;
    bindings.bind(EVT_CLOSE_CONNECTION, [&](wxThreadEvent& e) { gotInt = e.GetInt(); });
    bindings.bind(EVT_UPDATE_ROOT_LABEL, [&](wxThreadEvent& e) { gotString = e.GetString(); });
    // A negative number shows the integer form carries its sign unchanged.
    postMessageInt(EVT_CLOSE_CONNECTION, -1);
    postMessageString(EVT_UPDATE_ROOT_LABEL, "Searching");
    pumpPending();
    EXPECT_EQ(gotInt, -1);
    EXPECT_EQ(gotString, "Searching");
}

TEST(Bus, MessagesFromThreadsKeepQueueOrderAndRunOnMainThread) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> order;
    bool allOnMain = true;
    BusBindings bindings;
    bindings.bind(EVT_CLOSE_CONNECTION, [&](wxThreadEvent& e) {
        order.push_back(e.GetInt());
        allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
    });
    // The worker is joined before anything is handled, so all 200 messages wait in the queue at
    // once. Their order and the handler's thread are both checked.
    std::thread worker([] {
        for (int i = 0; i < 200; ++i)
            postMessageInt(EVT_CLOSE_CONNECTION, i);
    });
    worker.join();
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 200; }));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(order[i], i);
    EXPECT_TRUE(allOnMain);
}

// A message posted from inside a handler goes to the back of the queue. It runs only after the
// first-bound handler has also had the current message.
TEST(Bus, MessagePostedByHandlerRunsAfterEveryHandlerOfTheCurrentOne) {
    std::vector<std::string> trace;
    BusBindings bindings;
    bindings.bind(EVT_REFRESH, [&](wxThreadEvent&) { trace.push_back("refresh-first-bound"); });
    bindings.bind(EVT_REFRESH, [&](wxThreadEvent& e) {
        trace.push_back("refresh-last-bound");
        postMessage(EVT_AUTO_REFRESH);
        e.Skip();
    });
    bindings.bind(EVT_AUTO_REFRESH, [&](wxThreadEvent&) { trace.push_back("auto-refresh"); });
    postMessage(EVT_REFRESH);
    pumpPending();
    EXPECT_EQ(trace, (std::vector<std::string>{"refresh-last-bound", "refresh-first-bound",
                                               "auto-refresh"}));
}

TEST(Bus, MessageWithoutHandlerIsDropped) {
    // The recorder watches only EVT_REFRESH. One message without a handler and one with an id
    // outside the table must not stop the later EVT_REFRESH from arriving.
    MessageRecorder recorder({EVT_REFRESH});
    postMessage(EVT_ADD_KNOWN_HUB_BY_ID);
    postMessage(117 + 50);  // outside the table
    postMessage(EVT_REFRESH);
    EXPECT_TRUE(recorder.waitFor(EVT_REFRESH));
    EXPECT_EQ(recorder.all().size(), 1u);
}

// A thread posts device records of two devices, an acknowledgement and a
// connection record while the main thread is busy elsewhere: a device's
// record with nothing new for its state gives way to the newer one, which
// comes where it was posted; acknowledgements and changes of state all come.
TEST(Bus, RecordsOfOneItemAndStateCoalesceAndTheRestKeepsItsOrder) {
    // Trace: device 1 on connection 3 posts state 1 as "first", then state 1 again as "renamed",
    // so "first" is replaced. "renamed" comes after the two acknowledgements, which never
    // coalesce. "in use" has state 2 and is kept.
    MessageRecorder recorder({EVT_DEVICE_CHANGED, EVT_DEVICE_BIND_ACK, EVT_CONNECTION_CHANGED});
    std::thread hub([] {
        auto record = [](uint32_t address, uint8_t state, const char* product) {
            DeviceEvent device;
            device.connectionId = 3;
            device.address = address;
            device.state = state;
            device.product = product;
            postMessage(EVT_DEVICE_CHANGED, device);
        };
        record(1, 1, "first");
        record(2, 1, "other device");
        BindAckEvent ack;
        ack.address = 1;
        ack.connectionId = 3;
        postMessage(EVT_DEVICE_BIND_ACK, ack);
        postMessage(EVT_DEVICE_BIND_ACK, ack);
        record(1, 1, "renamed");
        ConnectionEvent connection;
        connection.connectionId = 3;
        connection.state = 1;
        postMessage(EVT_CONNECTION_CHANGED, connection);
        record(1, 2, "in use");
    });
    // The thread is joined before pumping, so every record is still waiting when the next one is
    // pushed. Coalescing only replaces a record that has not yet been taken.
    hub.join();
    pumpPending();
    std::vector<std::string> seen;
    for (const RecordedMessage& m : recorder.all()) {
        if (m.id == EVT_DEVICE_CHANGED)
            seen.push_back(m.payload<DeviceEvent>().product.utf8_string());
        else
            seen.push_back(messageIdName(m.id));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"other device", "EVT_DEVICE_BIND_ACK",
                                              "EVT_DEVICE_BIND_ACK", "renamed",
                                              "EVT_CONNECTION_CHANGED", "in use"}));
}

// The main thread posts far beyond the bound without waiting; a producer
// thread that waits for room goes on once the main thread has handled
// messages, or once its own stop condition holds.
TEST(Bus, AFullBusHoldsBackProducersUntilItHasRoomOrTheyStop) {
    const size_t capacity = busQueue().capacity();
    // The main thread posts capacity + 100 messages and none of these posts blocks.
    for (size_t i = 0; i < capacity + 100; ++i)
        postMessageInt(EVT_CLOSE_CONNECTION, 9999);
    ASSERT_GE(busQueue().size(), capacity + 100);

    std::atomic<bool> stop{false};
    std::atomic<int> passed{0};
    // This producer has no room and handles nothing, so only its stop condition together with
    // wakeBusWaiters can release it.
    std::thread stopped([&] {
        waitForBusRoom([&] { return stop.load(); });
        ++passed;
    });
    // (Handling anything would make room.)
    ASSERT_TRUE(waitUntil([] { return busQueue().waiting() == 1; }));
    EXPECT_EQ(passed, 0);
    stop = true;
    wakeBusWaiters();
    stopped.join();
    EXPECT_EQ(passed, 1);

    // This one has no stop condition. It goes on only after pumpUntil handles enough messages to
    // make room, which makes passed equal to 2.
    std::thread waiting([&] {
        waitForBusRoom([] { return false; });
        ++passed;
    });
    // Handled, the messages make room.
    EXPECT_TRUE(pumpUntil([&] { return passed == 2; }));
    waiting.join();
    EXPECT_TRUE(busQueue().empty());
}

// Payloads that hold much (a hub's administration package, a text) are
// charged what they hold: a producer that waits for room stops after a few
// packages of megabytes, long before the bus holds its bound of messages.
TEST(Bus, APayloadOfMegabytesCountsAsWhatItHolds) {
    // One package is 1 MiB. With a byte bound of, say, 8 MiB, the producer should stop waiting
    // after 8 or 9 packages.
    constexpr uint32_t kPackage = 1 << 20;
    const std::vector<uint8_t> bytes(kPackage, 0x5a);
    std::atomic<size_t> posted{0};
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        // The loop stops at the bound of messages. If payload bytes were not charged, the producer
        // would run out its loop instead of waiting.
        for (size_t i = 0; i < busQueue().capacity() && !stop; ++i) {
            waitForBusRoom([&] { return stop.load(); });
            StartServerAdminPayload package;
            package.setData(bytes.data(), kPackage);
            postMessage(EVT_START_SERVER_ADMIN, package);
            ++posted;
        }
    });
    // (Handling anything would make room.)
    ASSERT_TRUE(waitUntil([] { return busQueue().waiting() == 1; }));
    const size_t atTheBound = busQueue().byteCapacity() / kPackage;
    EXPECT_GE(posted, atTheBound);
    EXPECT_LE(posted, atTheBound + 1);
    // Allows one package past the bound, plus some slack for whatever else is charged.
    EXPECT_LE(busQueue().bytes(), busQueue().byteCapacity() + kPackage + 1024);

    // A text is charged by its length.
    const size_t before = busQueue().bytes();
    // A text of kPackage / 4 characters must be charged at least kPackage bytes, that is at least
    // four bytes per character.
    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                MessageBoxEvent(wxString('x', kPackage / 4), kInformationBoxStyle));
    EXPECT_GE(busQueue().bytes() - before, kPackage);
    // The producer is waiting for room. Setting its stop and waking it ends the loop, so join does
    // not hang.
    stop = true;
    wakeBusWaiters();
    producer.join();
    pumpPending();
    // Once everything is handled, all charged bytes have been given back.
    EXPECT_EQ(busQueue().bytes(), 0u);
}

// The table is sorted by id, from 1 to 117, with 78 entries. An id missing from it, such as 2, has
// no info and gets a built name.
TEST(MessageIds, TableHas78IdsWithNamesAndDataForms) {
    int count = 0;
    const MessageIdInfo* ids = allMessageIds(&count);
    EXPECT_EQ(count, 78);
    // Strictly increasing ids also rule out duplicates.
    for (int i = 1; i < count; ++i)
        EXPECT_LT(ids[i - 1].id, ids[i].id);
    EXPECT_EQ(ids[0].id, 1);
    EXPECT_EQ(ids[count - 1].id, 117);
    EXPECT_STREQ(messageIdName(63), "EVT_USE_DEVICE");
    EXPECT_STREQ(messageIdInfo(116)->payloadClass, "AddressConnIdStringPayload");
    EXPECT_EQ(messageIdInfo(35)->kind, MessageDataKind::Int);
    EXPECT_EQ(messageIdInfo(61)->kind, MessageDataKind::String);
    EXPECT_EQ(messageIdInfo(108)->kind, MessageDataKind::None);
    EXPECT_EQ(messageIdInfo(2), nullptr);
    EXPECT_STREQ(messageIdName(2), "EVT_2");
}

// The recorder sees messages without taking them, so the component's own handler still runs once.
TEST(MessageRecorderTest, RecordsIdsAndPayloadsAndPassesMessagesOn) {
    int seenByComponent = 0;
    BusBindings component;
    component.bind(EVT_USE_DEVICE, [&](wxThreadEvent&) { ++seenByComponent; });
    MessageRecorder recorder;
    postMessage(EVT_USE_DEVICE, TestPayload{3, "a"});
    ASSERT_TRUE(recorder.waitFor(EVT_USE_DEVICE));
    EXPECT_EQ(seenByComponent, 1);
    EXPECT_EQ(recorder.payloads<TestPayload>(EVT_USE_DEVICE)[0].value, 3);
}

}  // namespace
