// Known-hub and hidden-hub commands: the host and port they post, refused
// hub ids and ports, the lists they read and the entries the "REMOVE ALL"
// commands walk.

#include <gtest/gtest.h>

#include "control/HubListCommands.h"
#include "core/payloads/HostPortPayload.h"
#include "tests/control/CommandFixture.h"

using namespace control_testing;
using namespace testing_support;

namespace {

// Each test starts with a running non-daemon instance.
class HubListCommandsTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        startInstance(false);
    }
    // Pumps first so queued events reach the recorder, then renders each HostPortPayload posted
    // under id as "host|port" in posting order, e.g. host fe80::1 with port 18575 gives
    // "fe80::1|18575".
    std::vector<std::string> posted(int id) {
        pumpPending();
        std::vector<std::string> out;
        for (const HostPortPayload& p : recorder->payloads<HostPortPayload>(id))
            out.push_back(p.host.utf8_string() + "|" + std::to_string(p.port));
        return out;
    }
};

using Posted = std::vector<std::string>;

// Every case runs four times: add and remove, for known and hidden hubs alike. A missing port
// becomes 18574, brackets are stripped from the host, and a bare "fe80::1" is taken whole as the
// host. Blank hosts, a non-numeric port, 70000 and 0 are refused.
TEST_F(HubListCommandsTest, AddAndRemovePostTheHostAndPort) {
    struct Case {
        const char* argument;
        const char* reply;
        const char* posted;  // host|port, or nothing
    };
    const Case cases[] = {
        {"192.168.1.20", "OK", "192.168.1.20|18574"},
        {"hub.example:18575", "OK", "hub.example|18575"},
        {"[fe80::1]:18575", "OK", "fe80::1|18575"},
        {"fe80::1", "OK", "fe80::1|18574"},
        // An empty host names no hub: stored as ":18574", it failed every start.
        {"", "ERROR: Invalid address", nullptr},
        {" ", "ERROR: Invalid address", nullptr},
        {":18574", "ERROR: Invalid address", nullptr},
        {"[]", "ERROR: Invalid address", nullptr},
        {"[]:18575", "ERROR: Invalid address", nullptr},
        {"hub:port", "ERROR: Invalid address", nullptr},
        {"hub:70000", "ERROR: Invalid address", nullptr},
        {"hub:0", "ERROR: Invalid address", nullptr},
    };
    for (const char* words : {"KNOWN HUB", "HIDDEN HUB"}) {
        for (bool add : {true, false}) {
            // Picks the event that this pair of words and direction must post.
            const int id = wxString(words) == "KNOWN HUB"
                               ? (add ? EVT_ADD_KNOWN_HUB : EVT_REMOVE_KNOWN_HUB)
                               : (add ? EVT_HIDE_HUB : EVT_UNHIDE_HUB);
            for (const Case& c : cases) {
                const wxString request =
                    wxString(words) + (add ? " ADD," : " REMOVE,") + c.argument;
                SCOPED_TRACE(request.utf8_string());
                // Clearing here means each case sees only what its own request posted.
                recorder->clear();
                EXPECT_EQ(reply(request), c.reply);
                // A refused argument must post nothing, not merely reply ERROR.
                EXPECT_EQ(posted(id), c.posted ? Posted{c.posted} : Posted{});
            }
        }
    }
}

// The known-hub commands take this text as a hub id and refuse it. Neither the host-based nor the
// id-based event may be posted.
TEST_F(HubListCommandsTest, AHubIdIsRefusedInsteadOfChangingNothing) {
    const wxString id = "ABCDEFGHIJKLMNOPQRSTUV";
    EXPECT_EQ(reply("KNOWN HUB ADD," + id),
              "ERROR: A hub id cannot be added; give the hub's host[:port]");
    EXPECT_EQ(reply("KNOWN HUB REMOVE," + id),
              "ERROR: A hub id cannot be removed; give the hub's host[:port]");
    pumpPending();
    for (int msg : {EVT_ADD_KNOWN_HUB, EVT_ADD_KNOWN_HUB_BY_ID, EVT_REMOVE_KNOWN_HUB,
                    EVT_REMOVE_KNOWN_HUB_BY_ID})
        EXPECT_EQ(recorder->count(msg), 0u) << messageIdName(msg);
    // Hidden hubs know no hub ids: the same text is a host.
    EXPECT_EQ(reply("HIDDEN HUB ADD," + id), "OK");
    // Here the id text becomes the host, with the default port 18574.
    EXPECT_EQ(posted(EVT_HIDE_HUB), Posted{"ABCDEFGHIJKLMNOPQRSTUV|18574"});
}

TEST_F(HubListCommandsTest, ListsAreReadEntryByEntry) {
    EXPECT_EQ(reply("KNOWN HUB LIST"), "");
    EXPECT_EQ(reply("HIDDEN HUB LIST"), "");
    // ManualHubs backs KNOWN HUB LIST and HiddenHubs backs HIDDEN HUB LIST; each entry becomes one
    // line ending in '\n'.
    app->configWriteString("/Settings/ManualHubs", "10.0.0.1:18574,hub.local:18575");
    app->configWriteString("/Settings/HiddenHubs", "a:1,,b:2,");
    EXPECT_EQ(reply("KNOWN HUB LIST"), "10.0.0.1:18574\nhub.local:18575\n");
    // An empty entry between commas counts; a trailing comma adds none.
    EXPECT_EQ(reply("HIDDEN HUB LIST", Transport::Fifo), "a:1\n\nb:2\n");
}

// Only entries that split into host and port are posted. "fe80::1:18575" splits at its last colon
// into fe80::1 and 18575, and "[fe80::2]:18576" loses its brackets. The hub id, the empty entry
// and "bad:port" are skipped, yet the reply is still OK.
TEST_F(HubListCommandsTest, RemoveAllPostsEveryEntryThatSplits) {
    app->configWriteString("/Settings/ManualHubs",
                           "10.0.0.1:18574,fe80::1:18575,ABCDEFGHIJKLMNOPQRSTUV,,bad:port,"
                           "[fe80::2]:18576");
    app->configWriteString("/Settings/HiddenHubs", "hub.local:18575");
    EXPECT_EQ(reply("KNOWN HUB REMOVE ALL"), "OK");
    EXPECT_EQ(posted(EVT_REMOVE_KNOWN_HUB),
              (Posted{"10.0.0.1|18574", "fe80::1|18575", "fe80::2|18576"}));
    // The id-like entry is skipped rather than removed by id.
    EXPECT_EQ(recorder->count(EVT_REMOVE_KNOWN_HUB_BY_ID), 0u);
    EXPECT_EQ(reply("HIDDEN HUB REMOVE ALL"), "OK");
    EXPECT_EQ(posted(EVT_UNHIDE_HUB), Posted{"hub.local|18575"});
}

}  // namespace
