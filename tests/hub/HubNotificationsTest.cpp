// What the hub tells the client on its own, as it reaches the bus.

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

#include "core/TextCut.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/RemoteExecResponse.h"
#include "core/records/ServerConfigChangedEvent.h"
#include "core/records/StartServerAdminPayload.h"
#include "hub/HubNotifications.h"
#include "tests/hub/FakeHubContext.h"
#include "tests/support/BusHarness.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace testing_support;
using hub_test::FakeHubContext;

ProtocolMsgPtr deviceInfo(uint32_t address, const std::string& serial,
                          uint32_t payloadLength = 500) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_DEVICE_INFO, payloadLength));
    setMsgU16(msg.get(), 33, 0x1234);
    setMsgU16(msg.get(), 35, 0xabcd);
    setMsgU32(msg.get(), 165, address);
    setMsgU8(msg.get(), 170, 1);
    setMsgTextField(msg.get(), 340, 128, serial);
    return msg;
}

ProtocolMsgPtr groupInfo(uint8_t group, uint32_t payloadLength = 221) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_GROUP_INFO, payloadLength));
    setMsgU8(msg.get(), 33, group);
    setMsgU8(msg.get(), 34, 1);
    return msg;
}

// A message whose payload is exactly these bytes.
ProtocolMsgPtr withPayload(uint8_t type, const std::string& payload) {
    ProtocolMsgPtr msg(newProtocolMsg(type, static_cast<uint32_t>(payload.size())));
    setMsgBytes(msg.get(), 33, payload.data(), payload.size());
    return msg;
}

// A hub's text sent as a notice or as a message, read in a locale, and what
// the box it makes shows.
struct TextInLocale {
    const char* what;
    const char* locale;  // LC_CTYPE for the case
    bool notice;
    std::string text;
    std::string shown;  // UTF-8
};

class HubNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override { pumpPending(); }

    std::vector<RecordedMessage> posted() {
        pumpPending();
        auto all = recorder.all();
        recorder.clear();
        return all;
    }

    // Each case's text, ended by a zero byte, is handled in the case's
    // locale; each makes one box, which shows what the case says.
    void expectShown(const std::vector<TextInLocale>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string saved = setlocale(LC_CTYPE, nullptr);
            if (!setlocale(LC_CTYPE, c.locale)) {
                ADD_FAILURE() << "no locale " << c.locale;
                continue;
            }
            if (c.notice) {
                notifications.handleServerNotice(
                    withPayload(MSG_SERVER_NOTICE, c.text + std::string(1, '\0')));
            } else {
                notifications.handleServerMessage(withPayload(
                    MSG_SERVER_MESSAGE, std::string(32, 'h') + c.text + std::string(1, '\0')));
            }
            setlocale(LC_CTYPE, saved.c_str());
            const auto after = posted();
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after[0].payload<MessageBoxEvent>().message.utf8_string(), c.shown);
        }
    }

    FakeApplication app;
    FakeHubContext context;
    HubNotifications notifications{context, &app};
    MessageRecorder recorder;
    LogCapture log;
};

TEST_F(HubNotificationsTest, RecordsCarryTheUsersLocalNames) {
    app.configWriteString("/Device/4660.43981.SN-42", "My printer");
    app.configWriteString("/Group/SER7.3", "Lab bench");
    notifications.handleDeviceInfoMsg(deviceInfo(5, "SN-42"));
    notifications.handleDeviceInfoMsg(deviceInfo(6, "SN-43"));
    notifications.handleGroupInfoMsg(groupInfo(3));
    notifications.handleGroupInfoMsg(groupInfo(4));
    pumpPending();
    const auto devices = recorder.payloads<DeviceEvent>(EVT_DEVICE_CHANGED);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].address, 5u);
    EXPECT_EQ(devices[0].localName, "My printer");
    EXPECT_EQ(devices[0].connectionId, 7);
    EXPECT_EQ(devices[0].serverSerial, "SER7");
    EXPECT_TRUE(devices[1].localName.empty());
    const auto groups = recorder.payloads<GroupEvent>(EVT_GROUP_CHANGED);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].localName, "Lab bench");
    EXPECT_EQ(groups[0].serverName, "Hub7");
    EXPECT_TRUE(groups[1].localName.empty());
}

TEST_F(HubNotificationsTest, AnOlderDeviceRecordLooksItsNameUpWithAnEmptySerial) {
    app.configWriteString("/Device/4660.43981.", "No serial");
    notifications.handleDeviceInfoMsg(deviceInfo(5, "SN-42", 307));
    pumpPending();
    const auto devices = recorder.payloads<DeviceEvent>(EVT_DEVICE_CHANGED);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].deviceSerial.empty());
    EXPECT_EQ(devices[0].localName, "No serial");
}

TEST_F(HubNotificationsTest, HubTextInKeysCannotReachOtherGroups) {
    const std::string escape = "../../Events/onClientBeforeBind.x";
    app.configWriteString("/Events/onClientBeforeBind.x", "touch /tmp/owned");
    app.configWriteString("/Events/onClientBeforeBind.x.0", "touch /tmp/owned");
    context.info.serverSerial = escape;
    notifications.handleDeviceInfoMsg(deviceInfo(5, escape));
    notifications.handleGroupInfoMsg(groupInfo(0));
    pumpPending();
    ASSERT_EQ(recorder.count(EVT_DEVICE_CHANGED), 1u);
    ASSERT_EQ(recorder.count(EVT_GROUP_CHANGED), 1u);
    EXPECT_TRUE(recorder.payloads<DeviceEvent>(EVT_DEVICE_CHANGED)[0].localName.empty());
    EXPECT_TRUE(recorder.payloads<GroupEvent>(EVT_GROUP_CHANGED)[0].localName.empty());
}

TEST_F(HubNotificationsTest, TooShortRecordsAreLoggedAndDropped) {
    using Handler = std::function<void(ProtocolMsgPtr)>;
    const struct {
        const char* text;
        Handler handle;
        uint8_t type;
        uint32_t shortLength, okLength;
        int okId;
    } cases[] = {
        {"Device info bad length",
         [&](ProtocolMsgPtr m) { notifications.handleDeviceInfoMsg(std::move(m)); },
         MSG_DEVICE_INFO, 226, 227, EVT_DEVICE_CHANGED},
        {"Group info bad length",
         [&](ProtocolMsgPtr m) { notifications.handleGroupInfoMsg(std::move(m)); }, MSG_GROUP_INFO,
         220, 221, EVT_GROUP_CHANGED},
        {"Server config bad length",
         [&](ProtocolMsgPtr m) { notifications.handleServerConfigChange(std::move(m)); },
         MSG_SERVER_CONFIG_CHANGE, 168, 169, EVT_SERVER_CONFIG_CHANGED},
        {"Power port ack bad length",
         [&](ProtocolMsgPtr m) { notifications.handlePowerPortAck(std::move(m)); },
         MSG_POWER_PORT_ACK, 3, 4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        c.handle(ProtocolMsgPtr(newProtocolMsg(c.type, c.shortLength)));
        c.handle(ProtocolMsgPtr(newProtocolMsg(c.type, 0)));
        EXPECT_TRUE(posted().empty());
        EXPECT_TRUE(log.contains(wxLOG_Error, c.text));
        c.handle(ProtocolMsgPtr(newProtocolMsg(c.type, c.okLength)));
        const auto after = posted();
        if (c.okId < 0) {
            EXPECT_TRUE(after.empty());
        } else {
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after[0].id, c.okId);
        }
    }
}

TEST_F(HubNotificationsTest, ConfigurationChangeGoesToItsConnection) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_SERVER_CONFIG_CHANGE, 220));
    setMsgTextField(msg.get(), 33, 128, "Renamed");
    setMsgTextField(msg.get(), 161, 37, "SER7");
    setMsgU8(msg.get(), 202, 1);
    notifications.handleServerConfigChange(std::move(msg));
    pumpPending();
    const auto changes = recorder.payloads<ServerConfigChangedEvent>(EVT_SERVER_CONFIG_CHANGED);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].connectionId, 7);
    EXPECT_EQ(changes[0].serverName, "Renamed");
    EXPECT_EQ(changes[0].serverSerial, "SER7");
    EXPECT_TRUE(changes[0].wayspotAvailable);
    EXPECT_FALSE(changes[0].wayspotEnabled);
}

TEST_F(HubNotificationsTest, PowerPortResultIsLogged) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_POWER_PORT_ACK, 4));
    setMsgU32(msg.get(), 33, static_cast<uint32_t>(-3));
    notifications.handlePowerPortAck(std::move(msg));
    EXPECT_TRUE(log.contains(wxLOG_Message, "Change port power returned -3"));
    EXPECT_TRUE(posted().empty());
}

TEST_F(HubNotificationsTest, NoticesAndMessagesEndBeforeTheLastPayloadByte) {
    const struct {
        const char* what;
        bool notice;
        std::string payload;
        bool shown;
        wxString text;
    } cases[] = {
        {"notice", true, std::string("Rebooting\0", 10), true, "Rebooting (10.0.0.7:18574)"},
        {"notice without terminator", true, "Rebooting", true, "Rebootin (10.0.0.7:18574)"},
        {"notice with a format in it", true, std::string("%s%n%d\0", 7), true,
         "%s%n%d (10.0.0.7:18574)"},
        {"empty notice", true, "", false, ""},
        {"notice of one byte", true, "x", true, " (10.0.0.7:18574)"},
        {"message", false, std::string(32, 'h') + std::string("Firmware updated\0", 17), true,
         "Firmware updated"},
        {"message without terminator", false, std::string(32, 'h') + "Firmware", true, "Firmwar"},
        {"message of 32 bytes", false, std::string(32, 'h'), false, ""},
        {"message of 33 bytes", false, std::string(33, 'h'), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.notice)
            notifications.handleServerNotice(withPayload(MSG_SERVER_NOTICE, c.payload));
        else
            notifications.handleServerMessage(withPayload(MSG_SERVER_MESSAGE, c.payload));
        const auto after = posted();
        if (!c.shown) {
            EXPECT_TRUE(after.empty());
            continue;
        }
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].id,
                  c.notice ? EVT_DISPLAY_COALESCABLE_MESSAGE_BOX : EVT_DISPLAY_SINGLE_MESSAGE_BOX);
        const auto box = after[0].payload<MessageBoxEvent>();
        EXPECT_EQ(box.message, c.text);
        EXPECT_EQ(box.style, 2052);
    }
}

// A hub's text longer than a box shows is cut to it with an ellipsis before
// it goes on; where the cut falls in a character of several bytes (the
// hub's texts are in the C library's locale encoding) that character goes
// too. The connection's log says so once.
TEST_F(HubNotificationsTest, LongNoticesAndMessagesAreCutToWhatABoxShows) {
    const std::string where = " (10.0.0.7:18574)";
    const std::string kept(kShownTextLimit, 'k');
    const std::string euro = "\xe2\x82\xac";
    std::string euros;
    for (size_t i = 0; i < 40000; ++i)
        euros += euro;
    const std::vector<TextInLocale> cases = {
        {"as long as a box shows", "C", false, kept, kept},
        {"one character more", "C", false, kept + "m", kept + kCutMarkUtf8},
        {"a megabyte", "C", false, kept + std::string(1 << 20, 'm'), kept + kCutMarkUtf8},
        {"a notice of a megabyte", "C", true, kept + std::string(1 << 20, 'm'),
         kept + kCutMarkUtf8 + where},
        {"a long payload, the text ends early", "C", false,
         std::string("Short", 5) + std::string(1, '\0') + std::string(1 << 20, 'm'), "Short"},
        {"cut in a character of three bytes", "C.UTF-8", false, "a" + euros,
         "a" + euros.substr(0, (kShownTextLimit - 1) * euro.size()) + kCutMarkUtf8},
    };
    ASSERT_NO_FATAL_FAILURE(expectShown(cases));
    size_t lines = 0;
    for (const LogCapture::Record& record : log.records())
        lines += record.text.Contains("cut to its first 4096 characters") ? 1 : 0;
    EXPECT_EQ(lines, 1u) << log.text();
}

// Notices and messages are read in the C library's current locale: in a
// UTF-8 one a UTF-8 text comes through whole; a byte the locale cannot read
// shows as a replacement character, so no text is ever shown as nothing.
// "C" reads ASCII only.
TEST_F(HubNotificationsTest, TextsAreReadInTheLocaleAndWhatItCannotReadShowsReplaced) {
    const std::string german = "Wartung f\xc3\xbcr Ger\xc3\xa4t \xe2\x80\x94 heute Abend";
    const std::string replaced = "\xef\xbf\xbd";  // U+FFFD in UTF-8
    const std::string where = " (10.0.0.7:18574)";
    const std::vector<TextInLocale> cases = {
        {"UTF-8 in a UTF-8 locale", "C.UTF-8", false, german, german},
        {"a notice in UTF-8", "C.UTF-8", true, german, german + where},
        {"Latin-1 in a UTF-8 locale", "C.UTF-8", false, "Caf\xe9 ouvert",
         "Caf" + replaced + " ouvert"},
        {"a text ending inside a character", "C.UTF-8", true, "Abend \xe2\x80",
         "Abend " + replaced + where},
        {"ASCII in a UTF-8 locale", "C.UTF-8", false, "Reboot at noon", "Reboot at noon"},
        {"ASCII in C", "C", true, "Reboot at noon", "Reboot at noon" + where},
        {"UTF-8 in C", "C", false, "f\xc3\xbcr", "f" + replaced + replaced + "r"},
    };
    ASSERT_NO_FATAL_FAILURE(expectShown(cases));
}

TEST_F(HubNotificationsTest, AdministrationBlocksAreCopiedExactly) {
    const std::string block("\x00\x01\xfe\xff\x00zz", 7);
    context.info.serverName = "Admin Hub";
    notifications.handleStartServerAdmin(withPayload(MSG_START_SERVER_ADMIN, block));
    notifications.handleRemoteExecResponse(withPayload(MSG_REMOTE_EXEC_RESPONSE, block));
    notifications.handleStartServerAdmin(withPayload(MSG_START_SERVER_ADMIN, ""));
    notifications.handleRemoteExecResponse(withPayload(MSG_REMOTE_EXEC_RESPONSE, ""));
    pumpPending();
    const auto starts = recorder.payloads<StartServerAdminPayload>(EVT_START_SERVER_ADMIN);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(starts[0].data()), starts[0].size()),
              block);
    EXPECT_EQ(starts[0].connectionId, 7u);
    EXPECT_EQ(starts[0].hubName, "Admin Hub");
    EXPECT_EQ(starts[1].size(), 0u);
    const auto responses = recorder.payloads<RemoteExecResponse>(EVT_REMOTE_EXEC_RESPONSE);
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(responses[0].data()), responses[0].size()),
              block);
    EXPECT_EQ(responses[0].connectionId, 7u);
    EXPECT_EQ(responses[1].size(), 0u);
}

}  // namespace
