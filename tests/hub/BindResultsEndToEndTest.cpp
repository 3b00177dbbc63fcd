// What each bind result of a hub leads to, for devices and for groups, with
// the use coming from the user or from auto-use: the messages shown, what is
// asked for next, and the configuration afterwards. The hub answers over a
// real connection; the model decides.

#include <gtest/gtest.h>

#include <functional>

#include "core/records/MessageBoxEvent.h"
#include "tests/core/BindResultTables.h"
#include "tests/hub/HubUseFixture.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;
using namespace simhub;

namespace hub_test {
namespace {

class BindResultsEndToEnd : public HubUseTest {
protected:
    // Group 1 with devices 5 (and 6); the result set for the one under test.
    SimHubOptions hubFor(int32_t result, bool groupUnderTest) {
        SimGroup group;
        group.group = 1;
        SimDevice five;
        five.address = 5;
        five.group = 1;
        SimDevice six = five;
        six.address = 6;
        if (groupUnderTest)
            group.bindResult = result;
        else
            five.bindResult = result;
        return hubWith({group}, groupUnderTest ? std::vector<SimDevice>{five, six}
                                               : std::vector<SimDevice>{five});
    }

    // Each row and cover on a hub of its own, over a connection of its own.
    void runTable(const std::vector<BindResultRow>& rows, bool group) {
        const int answerId = group ? EVT_GROUP_BIND_ACK : EVT_DEVICE_BIND_ACK;
        const int laterId = group ? EVT_USE_GROUP_WHEN_AVAILABLE : EVT_USE_DEVICE_WHEN_AVAILABLE;
        const uint8_t request = group ? MSG_GROUP_BIND : MSG_DEVICE_BIND;
        uint16_t id = 20;
        for (const BindResultRow& row : rows) {
            for (Cover cover : row.covers) {
                SCOPED_TRACE(std::to_string(row.hubResult) + ", " + coverName(cover));
                ++id;
                app->configReset();
                setClientKeys();
                Config expected = configFile();
                for (const auto& [key, value] : coverConfig(cover))
                    setConfig(key, value);
                for (const auto& [key, value] : row.config ? *row.config : coverConfig(cover))
                    expected[key] = value;
                const size_t requests = row.retried ? 2 : 1;
                recorder->clear();
                LogCapture log;

                SimulatedHub& hub = startHub(hubFor(row.hubResult, group));
                connect(hub, id);  // auto-use asks at once when the group is covered
                if (cover == Cover::None && group)
                    postMessage(EVT_USE_GROUP, qualifiedGroup(1, id));
                else if (cover == Cover::None)
                    postMessage(EVT_USE_DEVICE, qualifiedAddress(5, id));
                ASSERT_TRUE(pumpUntil(
                    [&] { return recorder->count(answerId) + recorder->count(laterId) >= 1; }));
                pumpPending();
                advance(3600);  // a retry is due by now
                ASSERT_TRUE(hub.waitForReceived(request, requests));
                // A bound device reaches the USB side just after the model
                // hears of it; both devices of a bound group do.
                const size_t bound = row.hubResult != 1 ? 0 : group ? 2 : 1;
                EXPECT_TRUE(pumpUntil([&] { return handedTypes(id).size() >= bound; }));
                pumpPending();

                EXPECT_EQ(hub.receivedCount(request), requests);
                EXPECT_EQ(errorBoxTexts(*recorder), row.messages);
                for (const auto& [postedId, times] : row.posted)
                    EXPECT_EQ(recorder->count(postedId), times) << messageIdName(postedId);
                EXPECT_EQ(configFile(), expected);
                if (!row.logNote.empty()) {
                    EXPECT_TRUE(log.contains(row.logNote)) << log.text();
                }
                EXPECT_EQ(handedTypes(id), std::vector<int>(bound, MSG_DEVICE_BIND_ACK));
                disconnect(id);
                hubs.clear();
            }
        }
    }
};

TEST_F(BindResultsEndToEnd, Devices) {
    runTable(deviceBindResults("127.0.0.1", "Sim Device"), false);
}

TEST_F(BindResultsEndToEnd, Groups) {
    runTable(groupBindResults(), true);
}

}  // namespace
}  // namespace hub_test
