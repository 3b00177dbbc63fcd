// The hub's web-interface address and the browser hand-over: only an IPv4
// literal, an IPv6 literal or a plain host name ever reaches the browser.
#include <gtest/gtest.h>
#include <wx/log.h>

#include <string>
#include <vector>

#include "core/records/MessageBoxEvent.h"
#include "gui/WebAddress.h"
#include "tests/support/BusHarness.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

// Each case pairs a host, as the window hands it over, with the page hubWebAddress must build; an
// empty page means the host is refused.
struct AddressCase {
    const char* host;
    const char* page;  // empty: refused
};

// IPv6 literals gain brackets and keep them if given, and a name may end in one dot. A port, path,
// user, space, query, fragment, percent sign, zone index, scheme or control character is refused.
// So are hyphens at a label's edge, empty labels and brackets around anything but IPv6. An
// all-digit dotted host that is no IPv4 address is refused, while "1x.1x" passes as a name.
const AddressCase kAddressCases[] = {
    {"192.168.7.20", "https://192.168.7.20/"},
    {"127.0.0.1", "https://127.0.0.1/"},
    {"fe80::1", "https://[fe80::1]/"},  // a peer address comes bare
    {"::1", "https://[::1]/"},
    {"[2001:db8::7]", "https://[2001:db8::7]/"},
    {"hub-7.office.example", "https://hub-7.office.example/"},
    {"VX02-Hub", "https://VX02-Hub/"},
    {"hub.example.", "https://hub.example./"},
    {"", ""},
    {"hub.example/evil", ""},
    {"hub.example:8080", ""},
    {"user@hub.example", ""},
    {"hub example", ""},
    {"hub.example?x=1", ""},
    {"hub.example#top", ""},
    {"-hub.example", ""},
    {"hub-.example", ""},
    {"hub..example", ""},
    {".hub", ""},
    {"hub%2Fexample", ""},
    {"[fe80::1", ""},
    {"[hub.example]", ""},
    {"[1.2.3.4]", ""},
    {"fe80::1%eth0", ""},
    {"javascript:alert(1)", ""},
    {"hub\nexample", ""},
    {"h\xC3\xBC"
     "b.example",
     ""},               // not ASCII
    {"256.1.1.1", ""},  // no IPv4 address, and no name either
    {"10.1", ""},
    {"1x.1x", "https://1x.1x/"},
};

TEST(HubWebAddress, IsBuiltOnlyFromAnAcceptableHost) {
    for (const AddressCase& c : kAddressCases) {
        // A fresh capture for each case, so one case's logged error cannot count toward the next.
        LogCapture log;
        const wxString host = wxString::FromUTF8(c.host);
        EXPECT_EQ(hubWebAddress(host), wxString(c.page)) << "host " << c.host;
        const bool refused = std::string(c.page).empty();
        // The error is expected exactly when the host is refused: an accepted host logs nothing of
        // it.
        EXPECT_EQ(log.contains(wxLOG_Error, "is not opened"), refused) << "host " << c.host;
    }
}

TEST(HubWebAddress, ARefusedHostIsLoggedWithoutItsControlCharacters) {
    LogCapture log;
    // A newline in a refused host must not reach the log as a line break, where the rest could
    // read as a record of its own; the expected text shows it replaced by '?'.
    EXPECT_EQ(hubWebAddress("hub\n2026-01-01 forged record"), "");
    // Exactly one record: the refusal is logged once, with the whole host in it.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].text.Find('\n'), wxNOT_FOUND);
    EXPECT_TRUE(log.contains("hub?2026-01-01 forged record"));
}

TEST(HubWebAddress, HostNameLimits) {
    // A label may hold at most 63 characters; 64 is refused.
    const wxString label63(63, 'a');
    const wxString label64(64, 'a');
    EXPECT_TRUE(isPlainHostName(label63 + ".example"));
    EXPECT_FALSE(isPlainHostName(label64 + ".example"));
    wxString long253;
    // Appends "abc." while it still fits: 63 rounds give 252 characters, the next would give 256,
    // so the loop stops. One 'x' then makes exactly 253, the longest accepted name.
    while (long253.length() + 4 <= 253)
        long253 += "abc.";
    long253 += wxString(253 - long253.length(), 'x');
    ASSERT_EQ(long253.length(), 253u);
    EXPECT_TRUE(isPlainHostName(long253));
    EXPECT_FALSE(isPlainHostName(long253 + "x"));
}

// Keeps the location of every record.
class LocationLog : public wxLog {
public:
    // Becomes the active log target on construction and restores the previous one on destruction,
    // so instances must end in the reverse order they began.
    LocationLog() : previous_(wxLog::SetActiveTarget(this)) {}
    ~LocationLog() override { wxLog::SetActiveTarget(previous_); }
    std::vector<std::pair<wxString, wxString>> records;  // text, function

protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo& info) override {
        // Keeps the message with the function name from the record's info, or an empty string
        // where info.func is null.
        records.emplace_back(msg, info.func ? wxString(info.func) : wxString());
    }

private:
    wxLog* previous_;
};

TEST(Browser, GetsTheAddressAndAFailureIsLoggedWithTheCommandsName) {
    std::vector<wxString> opened;
    bool starts = true;
    // The launcher is replaced by one that records each address and reports the launch as started
    // or not, following starts.
    setBrowserLauncherForTests([&](const wxString& address) {
        opened.push_back(address);
        return starts;
    });
    {
        // The box a failure posts is taken here, so it reaches no window of a
        // later test.
        MessageRecorder boxes({EVT_DISPLAY_SINGLE_MESSAGE_BOX});
        LocationLog log;
        EXPECT_TRUE(openInBrowser("https://hub.example/", "handleClickConnectWebUi"));
        EXPECT_TRUE(log.records.empty());
        // From here the launch fails, so the next call must log and post a box.
        starts = false;
        EXPECT_FALSE(openInBrowser(kOnlineManualAddress, "handleOnlineManualMenuitemClick"));
        ASSERT_EQ(log.records.size(), 1u);
        EXPECT_EQ(log.records[0].first, "Browser didn't launch ok");
        // The second argument of openInBrowser is what the log record carries as its function.
        EXPECT_EQ(log.records[0].second, "handleOnlineManualMenuitemClick");
        ASSERT_TRUE(boxes.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX));
        const auto shown = boxes.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].message.Contains(kOnlineManualAddress)) << shown[0].message;
    }
    // The normal launcher is put back. The recorded addresses show that even the failed launch was
    // handed its address.
    setBrowserLauncherForTests(nullptr);
    EXPECT_EQ(opened, (std::vector<wxString>{"https://hub.example/", kOnlineManualAddress}));
}

TEST(Browser, TheOnlineManualIsAPageOfThisProject) {
    EXPECT_TRUE(wxString(kOnlineManualAddress).StartsWith("https://www.varnexa.example/"));
}

}  // namespace
