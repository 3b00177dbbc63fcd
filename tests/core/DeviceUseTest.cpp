/*
 * Tests how the model handles requests to use and release devices and groups on one connected hub.
 * The tests cover the user's hook commands under /Events, which run before and after binds and
 * unbinds, along with release permissions, power cycling and the prompt for ignoring a device.
 * Each test sends or posts an event into the ModelTest fixture, pumps the event loop, then checks
 * three things: which perform events the recorder saw, what the hooks appended to files under
 * home(), and what the LogCapture logged. Hooks are shell commands, so their effects are read back
 * from files, and their processes are checked by pid.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include "core/UserPrompter.h"
#include "core/payloads/IgnoreDevicePayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/records/BindAckEvent.h"
#include "core/records/PortPowerControlPayload.h"
#include "core/records/UnbindAckEvent.h"
#include "tests/core/ModelFixture.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

// The key of the hook that ran, from its log line ("" when none ran).
std::vector<std::string> executedKeys(const LogCapture& log) {
    std::vector<std::string> keys;
    for (const auto& record : log.records()) {
        const std::string text = record.text.utf8_string();
        // rfind(..., 0) == 0 is a prefix test. The key starts at offset 9, the length of "Executed
        // ", and runs to the next space, so "Executed /Events/onClientBeforeBind.SER7 ..." yields
        // "/Events/onClientBeforeBind.SER7".
        if (text.rfind("Executed ", 0) == 0)
            keys.push_back(text.substr(9, text.find(' ', 9) - 9));
    }
    return keys;
}

// Whether the process whose pid the hook wrote is gone (reaped). A hook
// stopped before it could write its pid left nothing running either.
bool processGone(const std::string& pidFile) {
    const std::string text = readFile(pidFile);
    // An empty pid file means the hook was stopped before its shell ran the echo.
    if (text.empty())
        return true;
    const pid_t pid = static_cast<pid_t>(std::stol(text));
    // Signal 0 sends nothing and only tests whether the pid exists. ESRCH means it does not, and a
    // child that has exited but was not reaped still exists, so this passes only once it is
    // reaped.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

class DeviceUseTest : public ModelTest {
protected:
    // Hub 7 ("SER7", "Hub7", interface "eth0") with device 5 (1234:abcd) in group 1.
    void connectWithDevice(bool held = false) {
        send(EVT_CONNECTION_CHANGED, hubRecord(7, "SER7", "Hub7", 1, "eth0"));
        send(EVT_DEVICE_CHANGED, deviceRecord(7, 5, 1, held ? 2 : 1, held));
        // Cleared so that later counts see only the events of the test itself, not the connection
        // and device records.
        recorder->clear();
    }
    // Hooks in these tests append one line per run here, which makes both their order and their
    // count visible.
    std::string markerFile() const { return home() + "/hooks.log"; }
};

TEST_F(DeviceUseTest, BeforeBindHookLookup) {
    // The keys are tried from most to least specific: vendor.product.address.hub, then
    // vendor.product, then the hub alone. The first key present wins.
    const wxString full = "/Events/onClientBeforeBind.1234.abcd.5.SER7";
    const wxString kind = "/Events/onClientBeforeBind.1234.abcd";
    const wxString hub = "/Events/onClientBeforeBind.SER7";
    const struct {
        const char* name;
        bool byName;
        bool byInterface;
        std::vector<std::pair<wxString, wxString>> keys;
        std::string ran;
    } cases[] = {
        {"no key", false, false, {}, ""},
        {"all three: the device key",
         false,
         false,
         {{full, "true"}, {kind, "true"}, {hub, "true"}},
         full.utf8_string()},
        {"kind and hub: the kind key",
         false,
         false,
         {{kind, "true"}, {hub, "true"}},
         kind.utf8_string()},
        {"hub only", false, false, {{hub, "true"}}, hub.utf8_string()},
        {"an empty command still ends the search",
         false,
         false,
         {{full, ""}, {kind, "true"}},
         full.utf8_string()},
        {"by name",
         true,
         false,
         {{full, "true"}, {"/Events/onClientBeforeBind.Hub7", "true"}},
         "/Events/onClientBeforeBind.Hub7"},
        {"by interface",
         false,
         true,
         {{hub, "true"}, {"/Events/onClientBeforeBind.SER7|eth0", "true"}},
         "/Events/onClientBeforeBind.SER7|eth0"},
        {"by name and interface",
         true,
         true,
         {{"/Events/onClientBeforeBind.1234.abcd.5.Hub7|eth0", "true"}},
         "/Events/onClientBeforeBind.1234.abcd.5.Hub7|eth0"},
    };
    connectWithDevice();
    for (const auto& c : cases) {
        // With qualifyByName the hub part of a key is its name ("Hub7") instead of its serial.
        // With qualifyByInterface, "|eth0" is appended, and the unqualified keys are then no
        // longer looked for, as the "by name" and "by interface" cases show.
        SCOPED_TRACE(c.name);
        // Resets the keys and qualifiers of the previous case so they cannot match in this one.
        app->configReset();
        app->qualifyByName = c.byName;
        app->qualifyByInterface = c.byInterface;
        for (const auto& [key, command] : c.keys)
            setConfig(key, command);
        recorder->clear();
        // Created after the configuration so it holds only the log lines of this request.
        LogCapture log;
        postMessage(EVT_USE_DEVICE, addressPayload(5));
        ASSERT_TRUE(recorder->waitFor(EVT_PERFORM_USE_DEVICE));
        // Waiting for the perform event is enough because the request is held until its
        // before-bind hook ends. Performed requests are recorded as "address@connection".
        EXPECT_EQ(performed(EVT_PERFORM_USE_DEVICE), std::vector<std::string>{"5@7"});
        const std::vector<std::string> ran = executedKeys(log);
        EXPECT_EQ(ran,
                  c.ran.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.ran});
    }
}

TEST_F(DeviceUseTest, EachFamilyRunsAtItsMoment) {
    connectWithDevice(true);
    const std::string marker = markerFile();
    for (const char* family :
         {"onClientBeforeBind", "onClientAfterBind", "onClientBeforeUnbind", "onClientAfterUnbind"})
        setConfig(wxString("/Events/") + family + ".SER7",
                  wxString::Format("echo %s >> '%s'", family, marker));

    // Every family is keyed by the hub serial, so only the moment of the event decides which
    // family runs.
    postMessage(EVT_USE_DEVICE, addressPayload(5));
    ASSERT_TRUE(recorder->waitFor(EVT_PERFORM_USE_DEVICE));
    EXPECT_EQ(readFile(marker), "onClientBeforeBind\n");

    // The hub's yes alone runs nothing: the device is not attached yet.
    BindAckEvent bound;
    bound.address = 5;
    bound.connectionId = 7;
    send(EVT_DEVICE_BIND_ACK, bound);
    // Gives any wrongly triggered hook 100 ms to show up in the marker file.
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(readFile(marker), "onClientBeforeBind\n");

    // Only the attach, after the bind answer, runs the after-bind hook.
    app->deviceAttached(5, 7);
    ASSERT_TRUE(pumpUntil([&] { return readFile(marker).find("AfterBind") != std::string::npos; }));

    postMessage(EVT_STOP_USING_DEVICE, addressPayload(5));
    ASSERT_TRUE(recorder->waitFor(EVT_PERFORM_STOP_USING_DEVICE));
    UnbindAckEvent unbound;
    unbound.address = 5;
    unbound.connectionId = 7;
    // The before-unbind hook has already run once the stop request was performed, and the unbind
    // answer runs the after-unbind hook.
    postMessage(EVT_DEVICE_UNBIND_ACK, unbound);
    ASSERT_TRUE(
        pumpUntil([&] { return readFile(marker).find("AfterUnbind") != std::string::npos; }));
    EXPECT_EQ(readFile(marker),
              "onClientBeforeBind\nonClientAfterBind\nonClientBeforeUnbind\nonClientAfterUnbind\n");
}

// The hub's answers run the user's hooks only for the uses this client
// asked for, once each: unbinds of a device the client never used, whatever
// the hub's records say of it, and attaches it never asked for start
// nothing. A hub that sent 2,000 such unbinds had 2,000 shells started.
TEST_F(DeviceUseTest, HooksRunOnlyForUsesThisClientAskedForOnceEach) {
    connectWithDevice(true);  // the hub's record says this client holds device 5
    // Device 6 is known but not held, so nothing runs for it until this client asks to use it.
    send(EVT_DEVICE_CHANGED, deviceRecord(7, 6, 1, 1));
    const std::string marker = markerFile();
    for (const char* family : {"onClientAfterBind", "onClientAfterUnbind"}) {
        for (const char* address : {"5", "6"})
            setConfig(wxString::Format("/Events/%s.1234.abcd.%s.SER7", family, address),
                      wxString::Format("echo %s %s >> '%s'", family, address, marker));
    }
    const auto unbound = [](uint32_t address, int reason) {
        UnbindAckEvent ack;
        ack.address = address;
        ack.connectionId = 7;
        ack.reason = reason;
        return ack;
    };
    LogCapture log;
    // That is 500 unbind answers for device 5, alternating reasons 2 and 0, plus 500 attaches.
    // Device 5 was never asked for in this run, so the expected marker has no line for it.
    for (int ack = 0; ack < 500; ++ack) {
        postMessage(EVT_DEVICE_UNBIND_ACK, unbound(5, ack % 2 == 0 ? 2 : 0));
        app->deviceAttached(5, 7);
    }
    // Device 6 is used, attached (the hub's answer twice), taken by another
    // client and then released again by the hub: one hook of each family.
    postMessage(EVT_USE_DEVICE, addressPayload(6));
    ASSERT_TRUE(recorder->waitFor(EVT_PERFORM_USE_DEVICE));
    app->deviceAttached(6, 7);
    // The second attach of the same use must not run the after-bind hook again.
    app->deviceAttached(6, 7);
    ASSERT_TRUE(
        pumpUntil([&] { return readFile(marker).find("AfterBind 6") != std::string::npos; }));
    // Three unbind answers for one use still give one after-unbind line.
    for (int reason : {2, 2, 0})
        postMessage(EVT_DEVICE_UNBIND_ACK, unbound(6, reason));
    ASSERT_TRUE(
        pumpUntil([&] { return readFile(marker).find("AfterUnbind 6") != std::string::npos; }));
    // The same device used again runs its hooks again.
    postMessage(EVT_USE_DEVICE, addressPayload(6));
    // The 2 waits for the second use-device perform, the one of this new request.
    ASSERT_TRUE(recorder->waitFor(EVT_PERFORM_USE_DEVICE, 2));
    app->deviceAttached(6, 7);
    // Three hooks have run under this log: after-bind 6, after-unbind 6, and after-bind 6 again.
    // None of the 1,000 events for device 5 added one.
    ASSERT_TRUE(pumpUntil([&] { return executedKeys(log).size() == 3; }));
    postMessage(EVT_DEVICE_UNBIND_ACK, unbound(6, 0));
    ASSERT_TRUE(pumpUntil([&] { return executedKeys(log).size() == 4; }));
    EXPECT_EQ(readFile(marker),
              "onClientAfterBind 6\nonClientAfterUnbind 6\nonClientAfterBind 6\n"
              "onClientAfterUnbind 6\n");
}

TEST_F(DeviceUseTest, AHookThatNeverEndsDoesNotStopTheBus) {
    connectWithDevice();
    // This hook outlives the test, so the device request stays pending throughout.
    setConfig("/Events/onClientBeforeBind.SER7", "sleep 1000");
    postMessage(EVT_USE_DEVICE, addressPayload(5));
    postMessage(EVT_USE_GROUP, groupPayload(1));
    // A group request posted after the blocked device request is still performed.
    ASSERT_TRUE(recorder->waitFor(EVT_PERFORM_USE_GROUP));
    // The device's request waits for its hook (60 s); the bus goes on.
    EXPECT_EQ(recorder->count(EVT_PERFORM_USE_DEVICE), 0u);
    postMessage(EVT_USE_GROUP, groupPayload(2));
    ASSERT_TRUE(recorder->waitFor(EVT_PERFORM_USE_GROUP, 2));
}

TEST_F(DeviceUseTest, AHookPastItsTimeOutIsKilledAndTheRequestGoesOn) {
    connectWithDevice();
    // A 200 ms limit lets the test see the kill rather than wait for a default limit.
    model().setHookTimeout(std::chrono::milliseconds(200));
    const std::string pidFile = home() + "/hook.pid";
    // echo $$ writes the shell's pid, and exec replaces that shell with sleep under the same pid,
    // so the file names the process that must be killed.
    setConfig("/Events/onClientBeforeBind.SER7",
              wxString::Format("echo $$ > '%s'; exec sleep 1000", pidFile));
    LogCapture log;
    postMessage(EVT_USE_DEVICE, addressPayload(5));
    // The request is performed once the hook is killed, not dropped.
    ASSERT_TRUE(recorder->waitFor(EVT_PERFORM_USE_DEVICE));
    EXPECT_TRUE(log.contains(wxLOG_Error, "did not end in time"));
    EXPECT_TRUE(processGone(pidFile));
}

TEST_F(DeviceUseTest, StoppingTheModelEndsRunningHooksAndDropsTheirRequests) {
    connectWithDevice();
    const std::string pidFile = home() + "/hook.pid";
    setConfig("/Events/onClientBeforeBind.SER7",
              wxString::Format("echo $$ > '%s'; exec sleep 1000", pidFile));
    postMessage(EVT_USE_DEVICE, addressPayload(5));
    // More than one byte means at least a digit and its newline, so the hook is surely running
    // when the model stops.
    ASSERT_TRUE(pumpUntil([&] { return readFile(pidFile).size() > 1; }));
    app->stopModel();
    // This is checked right after stopModel returns, so the hook process has already been reaped
    // by then.
    EXPECT_TRUE(processGone(pidFile));
    pumpFor(std::chrono::milliseconds(100));
    // After 100 ms more of pumping, the request the hook was holding has still not been performed.
    EXPECT_EQ(recorder->count(EVT_PERFORM_USE_DEVICE), 0u);
}

TEST_F(DeviceUseTest, UseIsAbandonedWithoutAClientDriver) {
    connectWithDevice();
    driver.available = false;
    LogCapture log;
    send(EVT_USE_DEVICE, addressPayload(5));
    pumpFor(std::chrono::milliseconds(50));
    // A single attempt to make the client driver available, and when that fails the request is
    // dropped with a warning.
    EXPECT_EQ(driver.ensureCalls, 1);
    EXPECT_EQ(recorder->count(EVT_PERFORM_USE_DEVICE), 0u);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "abandoned"));

    driver.available = true;
    // A device the model does not know is still asked for; the hub decides.
    send(EVT_USE_DEVICE, addressPayload(99));
    // Address 99 is in no record, yet it is sent to connection 7.
    EXPECT_EQ(performed(EVT_PERFORM_USE_DEVICE), std::vector<std::string>{"99@7"});
}

TEST_F(DeviceUseTest, ReleaseNeedsTheHolderOrDaemonOrAdminMode) {
    send(EVT_CONNECTION_CHANGED, hubRecord(7, "SER7", "Hub7"));
    // Device 5 and group 1 are held by this client, device 6 and group 2 by another client, and 9
    // exists in no record.
    send(EVT_DEVICE_CHANGED, deviceRecord(7, 5, 1, 2, true));   // ours
    send(EVT_DEVICE_CHANGED, deviceRecord(7, 6, 2, 2, false));  // another client's
    send(EVT_GROUP_CHANGED, groupRecord(7, 1, 2, true));
    send(EVT_GROUP_CHANGED, groupRecord(7, 2, 2, false));
    const struct {
        bool daemon;
        bool admin;
        std::vector<std::string> devices;
        std::vector<std::string> groups;
    } cases[] = {
        {false, false, {"5@7"}, {"1@7"}},
        {true, false, {"5@7", "6@7", "9@7"}, {"1@7", "2@7", "9@7"}},
        {false, true, {"5@7", "6@7", "9@7"}, {"1@7", "2@7", "9@7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.daemon ? "daemon " : "") + (c.admin ? "admin" : ""));
        model().seams().daemonMode = c.daemon;
        model().seams().adminMode = c.admin;
        recorder->clear();
        for (uint32_t a : {5, 6, 9})
            send(EVT_STOP_USING_DEVICE, addressPayload(a));
        for (uint32_t g : {1, 2, 9})
            send(EVT_STOP_USING_GROUP, groupPayload(g));
        EXPECT_EQ(performed(EVT_PERFORM_STOP_USING_DEVICE), c.devices);
        EXPECT_EQ(performed(EVT_PERFORM_STOP_USING_GROUP), c.groups);
    }
}

TEST_F(DeviceUseTest, StopUsingAllGroupsReleasesOnlyGroupsThisClientHolds) {
    connectHub(7);
    connectHub(8, "SER8", "Hub8");
    send(EVT_GROUP_CHANGED, groupRecord(7, 1, 2, true));
    send(EVT_GROUP_CHANGED, groupRecord(7, 2, 2, false));
    // Group 3 is given no holder flag, and group 4 sits on a second hub, so the release spans
    // connections.
    send(EVT_GROUP_CHANGED, groupRecord(7, 3, 1));
    send(EVT_GROUP_CHANGED, groupRecord(8, 4, 2, true));
    recorder->clear();
    send(EVT_STOP_USING_ALL_GROUPS);
    // Groups 2 and 3 are not held by this client, so only 1@7 and 4@8 are released.
    EXPECT_EQ(performed(EVT_PERFORM_STOP_USING_GROUP), (std::vector<std::string>{"1@7", "4@8"}));
}

TEST_F(DeviceUseTest, UseGroupSendsTheLowEightBits) {
    // 0x105 & 0xFF is 0x05, so the group sent is 5.
    send(EVT_USE_GROUP, groupPayload(0x105));
    EXPECT_EQ(performed(EVT_PERFORM_USE_GROUP), std::vector<std::string>{"5@7"});
}

TEST_F(DeviceUseTest, PowerCycleSwitchesOffNowAndOnLaterUnlessStopped) {
    send(EVT_POWER_CYCLE_PORT, addressPayload(3));
    auto power = recorder->payloads<PortPowerControlPayload>(EVT_PERFORM_POWER_PORT);
    ASSERT_EQ(power.size(), 1u);
    // The first command switches port 3 off at once.
    EXPECT_EQ(power[0].on, 0);
    advance(1);
    power = recorder->payloads<PortPowerControlPayload>(EVT_PERFORM_POWER_PORT);
    ASSERT_EQ(power.size(), 2u);
    EXPECT_EQ(power[1].address, 3u);
    EXPECT_EQ(power[1].connectionId, 7);
    // After advance(1), a second command switches the same port on the same connection back on.
    EXPECT_EQ(power[1].on, 1);

    recorder->clear();
    send(EVT_POWER_CYCLE_PORT, addressPayload(4));
    app->stopModel();
    advance(10);
    // Stopping the model cancels the pending switch-on, so only the switch-off of port 4 is
    // recorded.
    EXPECT_EQ(recorder->count(EVT_PERFORM_POWER_PORT), 1u);
}

// Stands in for the user. It keeps the last question asked and returns a fixed answer, and it
// declines every password request.
struct AnsweringPrompter : UserPrompter {
    int answer = wxNO;
    wxString asked;
    int askQuestion(const wxString& text, long) override {
        asked = text;
        return answer;
    }
    bool askPassword(const wxString&, wxString*) override { return false; }
};

TEST_F(DeviceUseTest, IgnoreDeviceAsksFirst) {
    IgnoreDevicePayload ignore;
    ignore.idVendor = 0x1234;
    ignore.idProduct = 0xab;
    ignore.connectionId = 7;
    {
        // The daemon answers yes by itself.
        LogCapture log;
        send(EVT_IGNORE_DEVICE, ignore);
        EXPECT_EQ(recorder->count(EVT_PERFORM_IGNORE_DEVICE), 1u);
        // With no prompter set, the question is answered yes and logged. The product id 0xab is
        // printed as four hex digits, 0x00ab.
        EXPECT_TRUE(log.contains("0x1234/0x00ab on this hub? -> defaulting to YES"));
    }
    AnsweringPrompter user;
    model().seams().prompter = &user;
    send(EVT_IGNORE_DEVICE, ignore);
    // The answer wxNO leaves the count at the 1 from the daemon case.
    EXPECT_EQ(recorder->count(EVT_PERFORM_IGNORE_DEVICE), 1u);
    EXPECT_EQ(user.asked,
              "Ignore all devices with VendorId/ProductId of 0x1234/0x00ab on this hub?");
    user.answer = wxYES;
    send(EVT_IGNORE_DEVICE, ignore);
    // Only a yes from the user sends the ignore request.
    EXPECT_EQ(recorder->count(EVT_PERFORM_IGNORE_DEVICE), 2u);
}

}  // namespace
