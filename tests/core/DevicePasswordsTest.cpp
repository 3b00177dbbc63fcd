#include <gtest/gtest.h>

#include <thread>

#include "core/PresavedPasswordList.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/records/BindAckEvent.h"
#include "core/records/GetPasswordPayload.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/RequestDevicePasswordPayload.h"
#include "tests/core/ModelFixture.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

TEST(PresavedPasswordList, FindSetAndRemoveWorkOnWholeEntries) {
    const struct {
        const char* value;
        const char* op;  // "set <pw>" or "remove"
        const char* name;
        const char* after;
        const char* found;  // find(name) before the operation
    } cases[] = {
        {"", "set p", "H.5", "H.5,p", ""},
        {"H.5,old", "set new", "H.5", "H.5,new", "old"},
        {"A.1,a,H.5,old", "set new", "H.5", "A.1,a,H.5,new", "old"},
        {"xH.5,a", "set p", "H.5", "xH.5,a,H.5,p", ""},
        {"H.5,a,B.2,b,C.3,c", "remove", "H.5", "B.2,b,C.3,c", "a"},
        {"A.1,a,H.5,b,C.3,c", "remove", "H.5", "A.1,a,C.3,c", "b"},
        {"A.1,a,B.2,b,H.5,c", "remove", "H.5", "A.1,a,B.2,b", "c"},
        {"H.5,a", "remove", "H.5", "", "a"},
        {"xH.5,a,H.5,b", "remove", "H.5", "xH.5,a", "b"},
        {"H.50,a", "remove", "H.5", "H.50,a", ""},
        // A name that is somebody's password is not an entry name.
        {"A.1,H.5,H.5,b", "remove", "H.5", "A.1,H.5", "b"},
        {"A.1,,H.5,b", "remove", "A.1", "H.5,b", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.op + " " + c.name);
        PresavedPasswordList list(c.value);
        EXPECT_EQ(list.find(c.name), c.found);
        const std::string op = c.op;
        if (op == "remove")
            EXPECT_EQ(list.remove(c.name), std::string(c.after) != c.value);
        else
            list.set(c.name, op.substr(4));
        EXPECT_EQ(list.text(), c.after);
    }
}

class DevicePasswordsTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        connectHub();
    }
    void presave(uint32_t address, const wxString& password, uint16_t connectionId = 7) {
        AddressConnIdStringPayload p;
        p.address = address;
        p.connectionId = connectionId;
        p.string = password;
        send(EVT_PRESAVE_DEVICE_PASSWORD, p);
    }
    void bindAck(uint32_t address, int error) {
        BindAckEvent ack;
        ack.address = address;
        ack.connectionId = 7;
        ack.error = error;
        send(EVT_DEVICE_BIND_ACK, ack);
    }
    std::string saved() const { return configValue("/General/PresavedPasswords"); }
    DevicePasswords& passwords() { return model().passwords(); }
};

TEST_F(DevicePasswordsTest, APasswordIsSavedOnlyAfterAGoodBindAndOncePerDevice) {
    presave(5, "first");
    presave(5, "second");  // replaces the pending one
    EXPECT_FALSE(configHas("/General/PresavedPasswords"));
    bindAck(5, 1);
    EXPECT_FALSE(configHas("/General/PresavedPasswords"));
    bindAck(5, 0);
    EXPECT_EQ(saved(), "SER7.5,second");

    presave(5, "second");
    bindAck(5, 0);
    EXPECT_EQ(saved(), "SER7.5,second");
    presave(5, "third");
    bindAck(5, 0);
    EXPECT_EQ(saved(), "SER7.5,third");
    EXPECT_EQ(passwords().getPresavedPassword(5, 7), "third");
    EXPECT_EQ(passwords().getPresavedPassword(6, 7), "");
    EXPECT_EQ(passwords().getPresavedPassword(5, 8), "");

    // Without a pending password a good bind saves nothing.
    bindAck(6, 0);
    EXPECT_EQ(saved(), "SER7.5,third");
}

TEST_F(DevicePasswordsTest, ForgettingRemovesOnlyThatDevicesEntry) {
    const struct {
        const char* before;
        uint32_t address;
        const char* after;
    } cases[] = {
        {"SER7.1,a,SER7.2,b,SER7.3,c", 1, "SER7.2,b,SER7.3,c"},
        {"SER7.1,a,SER7.2,b,SER7.3,c", 2, "SER7.1,a,SER7.3,c"},
        {"SER7.1,a,SER7.2,b,SER7.3,c", 3, "SER7.1,a,SER7.2,b"},
        {"SER7.1,a", 1, ""},
        {"xSER7.1,a,SER7.1,b", 1, "xSER7.1,a"},
        {"SER7.1,a", 4, "SER7.1,a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + std::string(" - ") + std::to_string(c.address));
        setConfig("/General/PresavedPasswords", c.before);
        presave(c.address, "");
        EXPECT_EQ(saved(), c.after);
    }
    // Empty password, address 0 and connection 0: forget everything.
    setConfig("/General/PresavedPasswords", "SER7.1,a,SER8.2,b");
    presave(5, "pending");
    presave(0, "", 0);
    bindAck(5, 0);
    EXPECT_TRUE(configHas("/General/PresavedPasswords"));
    EXPECT_EQ(saved(), "");
}

TEST_F(DevicePasswordsTest, PasswordsWithACommaAreRefusedAndOthersKeptAsTyped) {
    presave(5, "a,b");
    bindAck(5, 0);
    EXPECT_FALSE(configHas("/General/PresavedPasswords"));
    const auto boxes = recorder->payloads<MessageBoxEvent>(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].message.Contains("contains a comma")) << boxes[0].message;

    LogCapture log;
    presave(5, "pa$HOME");
    bindAck(5, 0);
    EXPECT_EQ(saved(), "SER7.5,pa$HOME");
    EXPECT_EQ(passwords().getPresavedPassword(5, 7), "pa$HOME");
    EXPECT_EQ(log.text().find("pa$HOME"), std::string::npos) << log.text();

    // A hub whose name holds a comma cannot have entries either.
    send(EVT_CONNECTION_CHANGED, hubRecord(8, "S,8", "Hub8"));
    presave(5, "secret", 8);
    BindAckEvent ack;
    ack.address = 5;
    ack.connectionId = 8;
    send(EVT_DEVICE_BIND_ACK, ack);
    EXPECT_EQ(saved(), "SER7.5,pa$HOME");
    EXPECT_EQ(recorder->count(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX), 2u);
}

TEST_F(DevicePasswordsTest, ASavedPasswordIsSentOnceAndForgottenWhenRefused) {
    send(EVT_DEVICE_CHANGED, deviceRecord(7, 5, 1, 1));
    setConfig("/General/PresavedPasswords", "SER7.4,x,SER7.5,secret");
    LogCapture log;
    bindAck(5, 6);
    auto sent = recorder->payloads<AddressConnIdStringPayload>(EVT_SEND_DEVICE_PASSWORD);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].string, "secret");
    EXPECT_EQ(sent[0].address, 5u);
    EXPECT_TRUE(log.contains("Sending presaved password for device 5 on connection 7"));

    // Asked again: the hub refused it.
    bindAck(5, 6);
    EXPECT_EQ(recorder->count(EVT_SEND_DEVICE_PASSWORD), 1u);
    const auto asked =
        recorder->payloads<RequestDevicePasswordPayload>(EVT_REQUEST_DEVICE_PASSWORD);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].address, 5u);
    EXPECT_EQ(saved(), "SER7.4,x");
    EXPECT_EQ(log.text().find("secret"), std::string::npos);
}

TEST_F(DevicePasswordsTest, AGoodBindLetsTheSavedPasswordBeSentAgainLater) {
    setConfig("/General/PresavedPasswords", "SER7.5,secret");
    bindAck(5, 6);
    bindAck(5, 0);
    bindAck(5, 6);
    EXPECT_EQ(recorder->count(EVT_SEND_DEVICE_PASSWORD), 2u);
    EXPECT_EQ(recorder->count(EVT_REQUEST_DEVICE_PASSWORD), 0u);
    EXPECT_EQ(saved(), "SER7.5,secret");
}

TEST_F(DevicePasswordsTest, TheDaemonAnswersPasswordQuestionsAtOnce) {
    // A worker thread waits for the pass phrase as the TLS layer does.
    auto rendezvous = std::make_shared<PasswordRendezvous>();
    rendezvous->result = "kept";
    std::thread worker([rendezvous] {
        GetPasswordPayload request;
        request.prompt = "Enter the SSL certificate password:";
        request.rendezvous = rendezvous;
        postMessage(EVT_GET_PASSWORD, request);
        wxMutexLocker lock(rendezvous->mutex);
        // Bounded, so a handler that never answers fails the test instead of hanging it.
        if (!rendezvous->done)
            rendezvous->condition.WaitTimeout(20000);
    });
    EXPECT_TRUE(pumpUntil([&] {
        wxMutexLocker lock(rendezvous->mutex);
        return rendezvous->done;
    }));
    worker.join();
    EXPECT_EQ(rendezvous->result, "kept");

    // Nobody is asked for a device password: nothing is sent, the log says
    // how to give one.
    LogCapture log;
    RequestDevicePasswordPayload request;
    request.address = 5;
    request.connectionId = 7;
    send(EVT_REQUEST_DEVICE_PASSWORD, request);
    EXPECT_EQ(recorder->count(EVT_SEND_DEVICE_PASSWORD), 0u);
    EXPECT_TRUE(log.contains("Device 5 on connection 7 needs a password"));
}

TEST_F(DevicePasswordsTest, PendingPasswordsGoWithTheirConnection) {
    presave(5, "secret");
    send(EVT_CONNECTION_CHANGED, hubRecord(7, "SER7", "Hub7", 5));
    connectHub();
    bindAck(5, 0);
    EXPECT_FALSE(configHas("/General/PresavedPasswords"));
}

}  // namespace
