#include <gtest/gtest.h>

#include <thread>

#include "core/ConsoleController.h"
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

    // Asked again: the hub refused it. It is forgotten and the user told;
    // the user is asked at the next use.
    bindAck(5, 6);
    EXPECT_EQ(recorder->count(EVT_SEND_DEVICE_PASSWORD), 1u);
    EXPECT_EQ(recorder->count(EVT_REQUEST_DEVICE_PASSWORD), 0u);
    EXPECT_EQ(saved(), "SER7.4,x");
    const auto boxes = recorder->payloads<MessageBoxEvent>(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message,
              "The hub refused the password for \"Widget\"; use the device to retry.");
    EXPECT_TRUE(
        log.contains("The hub did not accept the password of device 5 on connection 7; "
                     "the saved password is forgotten"));
    bindAck(5, 6);
    const auto asked =
        recorder->payloads<RequestDevicePasswordPayload>(EVT_REQUEST_DEVICE_PASSWORD);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].address, 5u);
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

// A typed password the hub leaves unanswered, or answers with another
// password request at the use it allowed, is refused: the user is told
// once, nothing is saved, and nobody is asked until the next use.
TEST_F(DevicePasswordsTest, ARefusedPasswordIsToldAndNeverSaved) {
    const struct {
        const char* title;
        bool acknowledged;  // the hub takes the password and the device is used again
        int bindAnswer;     // that use's answer; -1: none
        int waited;         // seconds until the hub's answers end
        bool refused;
    } cases[] = {
        {"no answer", false, -1, DevicePasswords::kAnswerSeconds, true},
        {"no answer yet", false, -1, DevicePasswords::kAnswerSeconds - 1, false},
        {"acknowledged, then asked again", true, 6, 0, true},
        {"acknowledged and bound", true, 0, DevicePasswords::kAnswerSeconds * 2, false},
        {"acknowledged, the bind slow", true, -1, DevicePasswords::kAnswerSeconds * 2, false},
    };
    send(EVT_DEVICE_CHANGED, deviceRecord(7, 5, 1, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        recorder->clear();
        LogCapture log;
        presave(5, "typed");  // "Save Password" ticked
        AddressConnIdStringPayload typed;
        typed.address = 5;
        typed.connectionId = 7;
        typed.string = "typed";
        send(EVT_SEND_DEVICE_PASSWORD, typed);
        EXPECT_TRUE(passwords().awaitingAnswer(5, 7));
        if (c.acknowledged)
            send(EVT_USE_DEVICE, addressPayload(5));
        if (c.bindAnswer >= 0)
            bindAck(5, c.bindAnswer);
        advance(c.waited);
        const auto boxes = recorder->payloads<MessageBoxEvent>(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX);
        ASSERT_EQ(boxes.size(), c.refused ? 1u : 0u);
        EXPECT_EQ(log.contains("The hub did not accept the password of device 5 on connection 7"),
                  c.refused);
        EXPECT_EQ(recorder->count(EVT_REQUEST_DEVICE_PASSWORD), 0u);
        if (c.refused) {
            EXPECT_EQ(boxes[0].style, 516);
            EXPECT_TRUE(
                boxes[0].message.StartsWith("The hub refused the password for \"Widget\";"));
            // Never saved, even after a later good bind.
            EXPECT_FALSE(passwords().awaitingAnswer(5, 7));
            bindAck(5, 0);
            EXPECT_EQ(passwords().getPresavedPassword(5, 7), "");
            // Asked again at the next use.
            bindAck(5, 6);
            EXPECT_EQ(recorder->count(EVT_REQUEST_DEVICE_PASSWORD), 1u);
        } else if (c.bindAnswer == 0) {
            EXPECT_EQ(passwords().getPresavedPassword(5, 7), "typed");
        }
        advance(DevicePasswords::kAnswerSeconds);  // nothing late from this case
        setConfig("/General/PresavedPasswords", "");
        presave(5, "");
    }
}

// The daemon shows messages for the user as log lines: a refused password
// is one line there, not the log's line and the message's again.
TEST_F(DevicePasswordsTest, ARefusedPasswordIsOneLineOfTheDaemonsLog) {
    ConsoleController daemon("", app.get(), false);
    send(EVT_DEVICE_CHANGED, deviceRecord(7, 5, 1, 1));
    setConfig("/General/PresavedPasswords", "SER7.5,secret");
    LogCapture log;
    bindAck(5, 6);  // the saved password goes
    bindAck(5, 6);  // and is refused
    size_t lines = 0;
    for (const LogCapture::Record& record : log.records())
        lines += record.text.Contains("did not accept the password") ||
                         record.text.Contains("refused the password")
                     ? 1
                     : 0;
    EXPECT_EQ(lines, 1u) << log.text();
    EXPECT_EQ(saved(), "");
    daemon.stop();
}

// Whether the hub's password request reaches the user: a use the model made
// by itself (a device appearing free in a group this client holds, as after
// a reconnect) asks nobody, unless auto-use covers the device; a saved
// password is sent whoever asked.
TEST_F(DevicePasswordsTest, OnlyAUseTheUserAskedForAsksForThePassword) {
    const struct {
        const char* title;
        bool automatic;
        bool covered;
        bool savedPassword;
        bool asked;
        bool sent;
    } cases[] = {
        {"the user's use", false, false, false, true, false},
        {"the model's own use", true, false, false, false, false},
        {"the model's own use under auto-use", true, true, false, true, false},
        {"the model's own use with a saved password", true, false, true, false, true},
    };
    uint32_t address = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ++address;
        recorder->clear();
        setConfig("/AutoShare/All", c.covered ? "1" : "0");
        setConfig("/General/PresavedPasswords",
                  c.savedPassword ? wxString::Format("SER7.%u,secret", address) : wxString());
        LogCapture log;
        send(EVT_GROUP_CHANGED, groupRecord(7, 1, 2, true));
        if (c.automatic) {
            send(EVT_DEVICE_CHANGED, deviceRecord(7, address, 1, 1));
            ASSERT_EQ(uses(), std::vector<std::string>{"device " + std::to_string(address) + "@7"});
        } else {
            send(EVT_DEVICE_CHANGED, deviceRecord(7, address, 2, 1));
            send(EVT_USE_DEVICE, addressPayload(address));
        }
        bindAck(address, 6);
        EXPECT_EQ(recorder->count(EVT_REQUEST_DEVICE_PASSWORD), c.asked ? 1u : 0u);
        EXPECT_EQ(recorder->count(EVT_SEND_DEVICE_PASSWORD), c.sent ? 1u : 0u);
        EXPECT_EQ(log.contains(wxString::Format(
                      "Device %u on connection 7 needs a password; it is asked for", address)),
                  !c.asked && !c.sent);
        if (!c.asked && !c.sent) {
            // The user's own use of the device then asks.
            bindAck(address, 6);
            EXPECT_EQ(recorder->count(EVT_REQUEST_DEVICE_PASSWORD), 1u);
        }
        advance(DevicePasswords::kAnswerSeconds);
        send(EVT_GROUP_CHANGED, groupRecord(7, 1, 0, true));
    }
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
