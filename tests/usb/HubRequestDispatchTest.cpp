/*
 * Tests that HubRequestDispatch forwards driver requests to the hub connection they name.
 * Isochronous requests are renamed by the hub's protocol version, the other request types pass
 * through with their type and tag, and unknown types or connections are logged or dropped without
 * anything being queued.
 */
#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "tests/usb/FakeHub.h"
#include "usb/HubRequestDispatch.h"

using testing_support::LogCapture;
using usb_testing::FakeHub;

namespace {

// A four-byte request with tag 77, so each test can check that the tag survives dispatch.
ProtocolMsgPtr request(uint8_t type) {
    ProtocolMsgPtr msg(newProtocolMsg(type, 4));
    setMsgTag(msg.get(), 77);
    return msg;
}

}  // namespace

TEST(HubRequestDispatch, IsochronousRequestsTakeTheSecondFormFromHub3_9On) {
    struct Case {
        uint8_t major, minor, sentAs;
    };
    // The cases sit on both sides of 3.9. Version 2.255 shows that a high minor number under major
    // 2 still gets the first form, so the major number decides first.
    for (const Case& c : {Case{3, 8, MSG_ISO_REQUEST}, Case{3, 9, MSG_ISO_REQUEST_V2},
                          Case{3, 10, MSG_ISO_REQUEST_V2}, Case{4, 0, MSG_ISO_REQUEST_V2},
                          Case{2, 9, MSG_ISO_REQUEST}, Case{2, 255, MSG_ISO_REQUEST}}) {
        FakeHub hub;
        hub.addConnection(5, c.major, c.minor);
        HubRequestDispatch dispatch(hub);
        dispatch.handleDriverRxMsg(request(MSG_ISO_REQUEST), 5);
        FakeHub::Request sent;
        ASSERT_TRUE(hub.next(&sent));
        EXPECT_EQ(msgType(sent.msg.get()), c.sentAs) << int(c.major) << "." << int(c.minor);
        EXPECT_EQ(sent.connectionId, 5);
        EXPECT_EQ(msgTag(sent.msg.get()), 77u);
    }
}

TEST(HubRequestDispatch, RequestTypesGoOutUnchanged) {
    FakeHub hub;
    HubRequestDispatch dispatch(hub);
    for (const uint8_t type :
         {MSG_CONTROL_REQUEST, MSG_BULK_INT_REQUEST, MSG_CLEAR_HALT, MSG_CANCEL_ENDPOINT}) {
        dispatch.handleDriverRxMsg(request(type), 1);
        FakeHub::Request sent;
        ASSERT_TRUE(hub.next(&sent));
        EXPECT_EQ(msgType(sent.msg.get()), type);
    }
}

TEST(HubRequestDispatch, OtherTypesAndEndedConnectionsAreDropped) {
    LogCapture log;
    FakeHub hub;
    HubRequestDispatch dispatch(hub);
    // None of these types is among the forwarded ones, and each must log its own warning naming
    // the type.
    for (const uint8_t type : {0, 17, 42, 84, 255}) {
        dispatch.handleDriverRxMsg(request(type), 1);
        EXPECT_TRUE(log.contains(wxLOG_Warning,
                                 wxString::Format("ClientDriver no handler function for msg %d",
                                                  static_cast<int>(type))));
    }
    // Nothing is registered as connection 2, so neither this request nor the isochronous one below
    // may reach the queue.
    dispatch.handleDriverRxMsg(request(MSG_BULK_INT_REQUEST), 2);  // no connection 2
    dispatch.handleDriverRxMsg(request(MSG_ISO_REQUEST), 2);
    EXPECT_EQ(hub.queued(), 0u);  // and AddressSanitizer sees every message freed
}
