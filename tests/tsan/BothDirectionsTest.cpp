// One TLS link carrying full-speed traffic both ways at once: the writer
// thread sends while the reader thread receives the hub's echo, and the
// main thread asks for the peer texts meanwhile. Run under ThreadSanitizer
// (make tsan) as well as in the ordinary suite.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "hub/GrowableBuffer.h"
#include "tests/hub/TlsFixture.h"

using namespace hub_test;
using namespace simhub;
using namespace std::chrono_literals;

namespace {

constexpr int MESSAGES = 600;

// Message i: 64 B, 4 KiB or 64 KiB, compressible or not, its tag its number.
ProtocolMsgPtr messageNumber(int i) {
    static const uint32_t sizes[] = {64, 4096, 65536};
    ProtocolMsgPtr msg =
        makeMsg(MSG_BULK_INT_REQUEST, sizes[i % 3], (i / 3) % 2 == 0, static_cast<uint32_t>(i) + 1);
    setMsgTag(msg.get(), static_cast<uint64_t>(i));
    return msg;
}

using BothDirections = TlsFixture;

TEST_F(BothDirections, FullSpeedAtOnceOverOneTlsLink) {
    SimHubOptions options;
    options.echoTypes = {MSG_BULK_INT_REQUEST};
    auto hub = startHub(options);
    std::unique_ptr<TestTransport> t;
    ASSERT_EQ(connectSecure(*hub, &t), "");

    std::atomic<bool> readerFinished{false};
    auto writer = std::async(std::launch::async, [&] {
        GrowableBuffer frame;
        for (int i = 0; i < MESSAGES; ++i) {
            if (!t->sendMsg(messageNumber(i), frame))
                return i;
        }
        return MESSAGES;
    });
    auto reader = std::async(std::launch::async, [&] {
        int good = 0;
        for (int i = 0; i < MESSAGES; ++i) {
            ProtocolMsgPtr got(t->readMsg());
            if (!got || msgText(got.get()) != msgText(messageNumber(i).get()))
                break;
            ++good;
        }
        readerFinished = true;
        return good;
    });
    // Other threads' questions to the link while it is busy.
    const auto end = std::chrono::steady_clock::now() + 120s;
    int queries = 0;
    while (!readerFinished && std::chrono::steady_clock::now() < end) {
        EXPECT_FALSE(t->getSslPeerInfoString().empty());
        EXPECT_EQ(t->getConnectionIpAsString(), "127.0.0.1");
        ++queries;
        std::this_thread::sleep_for(1ms);
    }
    if (!readerFinished)
        t->close();  // a stuck link fails the test instead of hanging it
    EXPECT_EQ(writer.get(), MESSAGES);
    EXPECT_EQ(reader.get(), MESSAGES);
    EXPECT_GT(queries, 0);
    t->close();
    t->releaseResources();
}

}  // namespace
