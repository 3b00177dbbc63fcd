// "EVT,": a payload's XML put on the bus, accepted only with the message ids
// that belong to its class, and refused whole (nothing posted) otherwise.

#include <gtest/gtest.h>

#include "control/EvtCommand.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/records/MessageBoxEvent.h"
#include "tests/control/CommandFixture.h"

using namespace control_testing;
using namespace testing_support;

namespace {

// Sends EVT requests to a daemon instance with both hubs added and checks the reply and what the
// recorder saw on the bus. Every refusal answers the same text, kRefused, whether the XML is
// empty, malformed, names an unknown class, has a bad attribute or pairs a class with an id
// outside its list; postedCount then shows nothing was posted. Accepted requests answer OK and the
// payload appears under its message id. The allow list itself is checked directly through
// EvtCommand::isAccepted.
const char* const kRefused = "ERROR:XML load failed";

class EvtCommandTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        startInstance(true);
        addHubs();
    }
    // Every message the recorder saw except the request itself.
    size_t postedCount() {
        // Queued posts are delivered first, so a message from a refused request is counted rather
        // than missed.
        pumpPending();
        size_t n = 0;
        for (const RecordedMessage& m : recorder->all())
            n += m.id != EVT_IPC_REQUEST;
        return n;
    }
};

TEST_F(EvtCommandTest, OnlyTheIdsOfEachPayloadClassAreAccepted) {
    struct Case {
        const char* xml;
        const char* reply;
    };
    // An id of zero, a negative or missing id, a class name in the wrong case, a non-numeric
    // address or a connection id of 70000, above the 16-bit range, each refuse the whole request.
    const Case cases[] = {
        {"<QualifiedAddressPayload eventId=\"65\" address=\"1201\" connectionId=\"1\"/>", kRefused},
        {"<QualifiedAddressPayload eventId=\"0\" address=\"1201\" connectionId=\"1\"/>", kRefused},
        {"<QualifiedAddressPayload eventId=\"-64\" address=\"1201\" connectionId=\"1\"/>",
         kRefused},
        {"<QualifiedAddressPayload address=\"1201\" connectionId=\"1\"/>", kRefused},
        {"<QualifiedAddressPayload eventId=\"98\" address=\"1201\" connectionId=\"1\"/>", kRefused},
        {"<qualifiedaddresspayload eventId=\"64\" address=\"1201\" connectionId=\"1\"/>", kRefused},
        {"<QualifiedAddressPayload eventId=\"64\" address=\"x\" connectionId=\"1\"/>", kRefused},
        {"<QualifiedAddressPayload eventId=\"64\" address=\"1201\" connectionId=\"70000\"/>",
         kRefused},
        {"<QualifiedGroupPayload eventId=\"63\" group=\"1\" connectionId=\"1\"/>", kRefused},
        {"<HostPortPayload eventId=\"33\" host=\"h\" port=\"1\"/>", kRefused},
        {"<EmptyPayload eventId=\"33\"/>", kRefused},
        {"<EmptyPayload eventId=\"39\"/>", kRefused},
        {"<StringPayload eventId=\"27\" string=\"ABCDEFGHIJKLMNOPQRSTUV\"/>", kRefused},
        {"<!-- only a comment -->", kRefused},
        {"<?xml version=\"1.0\"?>", kRefused},
        {"", kRefused},
        {"<QualifiedAddressPayload eventId=\"64\"", kRefused},
        {"<Unknown eventId=\"64\"/>", kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(reply(wxString("EVT,") + c.xml), c.reply);
    }
    // "EVT" with no comma and no XML gets the same refusal as empty XML.
    EXPECT_EQ(reply("EVT"), kRefused);
    EXPECT_EQ(postedCount(), 0u);
}

TEST_F(EvtCommandTest, AnAcceptedPairIsPostedAtOnceWithoutWaiting) {
    // Spaces before and after the XML are accepted.
    EXPECT_EQ(reply("EVT, <QualifiedAddressPayload eventId=\"64\" address=\"1201\" "
                    "connectionId=\"1\"/> "),
              "OK");
    // Id 64 with this class arrives as EVT_STOP_USING_DEVICE, carrying the address and connection
    // from the XML.
    ASSERT_TRUE(recorder->waitFor(EVT_STOP_USING_DEVICE));
    const auto sent = recorder->payloads<QualifiedAddressPayload>(EVT_STOP_USING_DEVICE);
    EXPECT_EQ(sent[0].address, 1201u);
    EXPECT_EQ(sent[0].connectionId, 1u);
    // No request is left waiting on the server: the OK was sent without waiting for any answer to
    // the posted message.
    EXPECT_EQ(server->waiterCount(), 0u);
}

TEST_F(EvtCommandTest, APayloadTextReachesItsReceiverWholeCommasIncluded) {
    // Sent over the FIFO instead of the socket; the string attribute keeps its comma, since the
    // XML is taken whole after "EVT,".
    EXPECT_EQ(reply("EVT,<AddressConnIdStringPayload eventId=\"30\" address=\"1202\" "
                    "connectionId=\"1\" string=\"Disk, left\"/>",
                    Transport::Fifo),
              "OK");
    ASSERT_TRUE(recorder->waitFor(EVT_SET_DEVICE_NICKNAME));
    EXPECT_EQ(recorder->payloads<AddressConnIdStringPayload>(EVT_SET_DEVICE_NICKNAME)[0].string,
              "Disk, left");
    // The nickname is delivered to the model before DEVICE INFO reads it back as LOCALNAME.
    pumpPending();
    EXPECT_NE(reply("DEVICE INFO,VX02-Hub.1202").Find("LOCALNAME: Disk, left\n"), wxNOT_FOUND);
}

TEST_F(EvtCommandTest, DebugModeIsSwitchedThroughAnEmptyPayload) {
    EXPECT_EQ(reply("EVT,<EmptyPayload eventId=\"5\"/>"), "OK");
    // Two hubs are connected: debug mode needs exactly one.
    ASSERT_TRUE(recorder->waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX));
    EXPECT_EQ(recorder->payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX)[0].message,
              "Please connect to only *one* server before using Debug Mode");
    // The request still answered OK; the debug-mode refusal shows only as the message box and this
    // flag staying false.
    EXPECT_FALSE(app->debugMode);
}

TEST(EvtAllowList, EveryClassHasItsOwnIds) {
    struct Case {
        const char* name;
        long id;
        bool accepted;
    };
    const Case cases[] = {
        {"QualifiedAddressPayload", 17, true},
        {"QualifiedAddressPayload", 63, true},
        {"QualifiedAddressPayload", 64, true},
        {"QualifiedAddressPayload", 16, false},
        {"QualifiedGroupPayload", 19, true},
        {"QualifiedGroupPayload", 65, true},
        {"QualifiedGroupPayload", 66, true},
        {"QualifiedGroupPayload", 113, false},
        {"HostPortPayload", 25, true},
        {"HostPortPayload", 111, true},
        {"AddressConnIdStringPayload", 88, true},
        {"AddressConnIdStringPayload", 116, true},
        {"ToggleAutoUsePayload", 54, true},
        {"IgnoreDevicePayload", 79, true},
        {"IgnoreDevicePayload", 80, false},
        {"ToggleAutoUseGroupPayload", 112, true},
        {"RenameServerPayload", 117, true},
        {"EmptyPayload", 47, true},
        {"EmptyPayload", 68, true},
        {"EmptyPayload", 108, true},
        {"EmptyPayload", 5, true},
        {"EmptyPayload", 4, false},
        {"StringPayload", 28, false},
        {"QualifiedAddressPayload", 64 + (1L << 32), false},
    };
    // The last case, 64 + 2^32, must be refused although its low 32 bits equal an accepted id, so
    // the id is compared at its full width.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.id);
        EXPECT_EQ(EvtCommand::isAccepted(c.name, c.id), c.accepted);
    }
}

}  // namespace
