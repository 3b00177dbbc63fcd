// Configuration, connection-text and certificate commands against the real
// configuration file: round trips, argument reading, the keys that need full
// access, and certificate names confined to the pinned hub certificates.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "control/ConfigCommands.h"
#include "core/CertFiles.h"
#include "core/ConfigKey.h"
#include "tests/control/CommandFixture.h"
#include "tests/support/LogCapture.h"

using namespace control_testing;
using namespace testing_support;

namespace {

// Drives the configuration, connection-text and certificate commands through a daemon instance
// started in SetUp, then checks both the replies and the real configuration file in the private
// home. Most tests run a table of requests with expected replies in order, so later rows see what
// earlier writes stored. Refusal tests take a copy of vnx.ini before the rows and compare it
// after, so a refused request must leave the file byte for byte as it was. Access tests enter the
// dispatcher at a chosen level through replyAt, while reply goes over the real socket as the
// instance's own user. sectionHolding maps a written value back to the file group the store chose,
// so the access decision can be compared with where the entry really landed.
class ConfigCommandsTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        startInstance(true);
    }
    // SetUp does not create this folder, so tests that expect a certificate to be written make it
    // first.
    std::string certFolder() const { return home() + "/vnxcerts"; }
};

TEST_F(ConfigCommandsTest, ValuesGoInAndComeBackOut) {
    struct Case {
        const char* request;
        const char* reply;
    };
    // Rows run in order against one configuration, so each read checks the write above it. A
    // read's optional last argument is the default returned for an absent key. For booleans "1",
    // "true" and "True" read as TRUE, while a stored or default "yes" reads FALSE. The write of "
    // -42abc,1" shows leading spaces skipped and trailing letters ignored, with "1" making it the
    // flushing write. No hubs were added, so the connection-text commands for connection 1 answer
    // empty text.
    const Case cases[] = {
        {"CONFIG_READ_STRING,/Settings/ClientId", ""},
        {"CONFIG_READ_STRING,/Settings/ClientId,fallback", "fallback"},
        {"CONFIG_WRITE_STRING,/Settings/ClientId,desk-7", "OK"},
        {"CONFIG_READ_STRING,/Settings/ClientId,fallback", "desk-7"},
        // A text value is everything after the key, commas included: cut at
        // its first comma it would be stored half.
        {"CONFIG_WRITE_STRING,/Settings/Note,one,two", "OK"},
        {"CONFIG_READ_STRING,/Settings/Note", "one,two"},
        {"CONFIG_WRITE_STRING,/Settings/Note, a, b ,", "OK"},
        {"CONFIG_READ_STRING,/Settings/Note", "a, b ,"},
        {"CONFIG_WRITE_BOOL,/General/AutoFind,true", "OK"},
        {"CONFIG_READ_BOOL,/General/AutoFind", "TRUE"},
        {"CONFIG_WRITE_BOOL,/General/AutoFind,yes", "OK"},
        {"CONFIG_READ_BOOL,/General/AutoFind,1", "FALSE"},
        {"CONFIG_READ_BOOL,/General/QualifyByName,1", "TRUE"},
        {"CONFIG_READ_BOOL,/General/QualifyByName,True", "TRUE"},
        {"CONFIG_READ_BOOL,/General/QualifyByName,yes", "FALSE"},
        {"CONFIG_READ_LONG,/Transport/CompressionLimit", "0"},
        {"CONFIG_READ_INT,/Transport/CompressionLimit,-5", "-5"},
        {"CONFIG_WRITE_INT,/Transport/CompressionLimit,512", "OK"},
        {"CONFIG_READ_LONG,/Transport/CompressionLimit,7", "512"},
        {"CONFIG_WRITE_INT,/Transport/CompressionLimit, -42abc,1", "OK"},
        {"CONFIG_READ_INT,/Transport/CompressionLimit", "-42"},
        {"GET_CONNECTION_IP_AS_STRING,1", ""},
        {"GET_SSL_PEER_INFO_STRING,1", ""},
        {"DELETE_CONFIG_ON_EXIT", "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    // The flushing write reached the file.
    EXPECT_NE(readFile(home() + "/vnx.ini").find("CompressionLimit=-42"), std::string::npos);
    // DELETE_CONFIG_ON_EXIT sets this flag rather than removing the file now, as the read of
    // vnx.ini just above still found the stored value.
    EXPECT_TRUE(app->resetConfigOnExit);

    // CONFIG_RESET takes effect at once: the client id written in the table reads back empty when
    // no default is given.
    EXPECT_EQ(reply("CONFIG_RESET"), "OK");
    EXPECT_EQ(reply("CONFIG_READ_STRING,/Settings/ClientId"), "");
}

TEST_F(ConfigCommandsTest, WhatTheFileCannotHoldIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* request;
        const char* reply;
    };
    // The integer bounds are those of a signed 32-bit value: 2147483648 is one past the maximum,
    // -2147483649 one below the minimum, and 4294967297 is 2^32 + 1, which would become 1 if
    // truncated.
    const Case cases[] = {
        // A line break in a key would split its line in the file.
        {"CONFIG_WRITE_STRING,/Bad/K\rX,v", "ERROR: Invalid configuration key"},
        {"CONFIG_WRITE_STRING,/Bad/K\nX,v", "ERROR: Invalid configuration key"},
        {"CONFIG_WRITE_STRING,/Bad\r\n[General]/K,v", "ERROR: Invalid configuration key"},
        {"CONFIG_WRITE_BOOL,/Bad/K\x01X,true", "ERROR: Invalid configuration key"},
        {"CONFIG_WRITE_INT,/Bad/K\x7fX,1", "ERROR: Invalid configuration key"},
        // Numbers outside the stored 32-bit type are not cut to another one.
        {"CONFIG_WRITE_INT,/Bad/Number,4294967297", "ERROR: Value out of range"},
        {"CONFIG_WRITE_INT,/Bad/Number,2147483648", "ERROR: Value out of range"},
        {"CONFIG_WRITE_INT,/Bad/Number,-2147483649", "ERROR: Value out of range"},
        {"CONFIG_WRITE_INT,/Bad/Number,99999999999999999999999", "ERROR: Value out of range"},
    };
    // The copy is taken after SetUp, so the comparison below shows no refused row touched the
    // file, and the default read of /Bad/Number shows nothing was kept in memory either.
    const std::string before = readFile(home() + "/vnx.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    EXPECT_EQ(readFile(home() + "/vnx.ini"), before);
    EXPECT_EQ(reply("CONFIG_READ_INT,/Bad/Number,7"), "7");

    // The edges of the type, and values with control characters, which the
    // file escapes, are taken.
    const Case taken[] = {
        {"CONFIG_WRITE_INT,/Good/Max,2147483647,1", "OK"},
        {"CONFIG_READ_INT,/Good/Max", "2147483647"},
        {"CONFIG_WRITE_INT,/Good/Min,-2147483648,1", "OK"},
        {"CONFIG_READ_INT,/Good/Min", "-2147483648"},
        {"CONFIG_WRITE_STRING,/Good/Text,a\tb\001c\rd", "OK"},
        {"CONFIG_READ_STRING,/Good/Text", "a\tb\001c\rd"},
    };
    for (const Case& c : taken) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
    }
}

// Concatenates part the given number of times; repeated("/.", 3) + "/x" gives "/./././x".
std::string repeated(const std::string& part, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

TEST_F(ConfigCommandsTest, KeysAndValuesBeyondTheirBoundsAreRefusedAndNothingIsWritten) {
    ASSERT_EQ(mkdir(certFolder().c_str(), 0700), 0);
    // The file's own handling of "." and ".." grows with the square of their
    // number (5,000 "/." parts took 1.6 s and 161 MB): a key is refused on
    // its length before anything resolves it.
    const std::string keyError = "ERROR: Configuration key longer than 1024 characters";
    // dots is 3000 × 2 + 2 = 6002 characters and climbs is 1000 × 5 = 5000, both far over the
    // 1024-character limit even though each resolves to a short key.
    const std::string dots = repeated("/.", 3000) + "/x";
    const std::string climbs = repeated("/a/..", 1000);
    struct Case {
        std::string request;
        std::string reply;
    };
    // The kMaxConfigKeyLength row adds "/Settings/" in front, so its key is just over the limit;
    // the value and certificate rows are exactly one character over theirs.
    const Case cases[] = {
        {"CONFIG_WRITE_STRING," + dots + ",v", keyError},
        {"CONFIG_WRITE_STRING," + climbs + ",v", keyError},
        {"CONFIG_WRITE_BOOL," + dots + ",1", keyError},
        {"CONFIG_WRITE_INT," + dots + ",1", keyError},
        {"CONFIG_READ_STRING," + dots, keyError},
        {"CONFIG_READ_LONG," + dots, keyError},
        {"CONFIG_READ_BOOL," + dots, keyError},
        {"CONFIG_WRITE_STRING,/Settings/" + std::string(kMaxConfigKeyLength, 'k') + ",v", keyError},
        {"CONFIG_WRITE_STRING,/Settings/Big," + std::string(kMaxConfigValueLength + 1, 'v'),
         "ERROR: Configuration value longer than 65536 characters"},
        {"CERT_ADD,vnxcerts/SER1.pem," + std::string(kMaxCertFileLength + 1, 'c'),
         "ERROR: Certificate longer than 65536 characters"},
    };
    const std::string before = readFile(home() + "/vnx.ini");
    // Capture starts just before the refusals, so the count below sees only their records.
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 40));
        EXPECT_EQ(reply(wxString::FromUTF8(c.request)), c.reply);
    }
    // Compared whole but not printed whole: the fault wrote a mebibyte.
    EXPECT_TRUE(readFile(home() + "/vnx.ini") == before);
    EXPECT_FALSE(fileExists(certFolder() + "/SER1.pem"));
    // One short line for each refusal: the key is not logged whole.
    size_t refusals = 0;
    for (const LogCapture::Record& record : log.records()) {
        if (!record.text.Contains("refused"))
            continue;
        ++refusals;
        EXPECT_LT(record.text.length(), 200u) << record.text.Left(200);
    }
    // Each case, the certificate row included, must leave exactly one record containing "refused";
    // a refusal logged twice or not at all changes this count.
    EXPECT_EQ(refusals, std::size(cases));

    // At the bounds everything is taken, and a key of "." parts lands where
    // its resolution says.
    const Case taken[] = {
        {"CONFIG_WRITE_STRING," + repeated("/.", 511) + "/x,v", "OK"},
        {"CONFIG_READ_STRING,/x", "v"},
        {"CONFIG_WRITE_STRING,/Settings/Big," + std::string(kMaxConfigValueLength, 'v'), "OK"},
        {"CERT_ADD,vnxcerts/SER1.pem," + std::string(kMaxCertFileLength, 'c'), "OK"},
    };
    // repeated("/.", 511) + "/x" is 511 × 2 + 2 = 1024 characters, exactly the limit, and its "."
    // parts drop away, so the value reads back from /x.
    for (const Case& c : taken) {
        SCOPED_TRACE(c.request.substr(0, 40));
        EXPECT_EQ(reply(wxString::FromUTF8(c.request)), c.reply);
    }
    // configValue reads the stored entry, so this checks that the value at the limit was kept
    // whole rather than cut.
    EXPECT_EQ(configValue("/Settings/Big").size(), kMaxConfigValueLength);
    EXPECT_EQ(readFile(certFolder() + "/SER1.pem").size(), kMaxCertFileLength);
}

TEST_F(ConfigCommandsTest, HookCommandsAndSavedPasswordsNeedFullAccess) {
    // The level passed to replyAt for a caller without full access.
    const int partial = 1;
    struct Case {
        const char* request;
        bool needsFull;
    };
    // Protected keys are judged after the path is resolved and case is ignored:
    // "/General/../Events", "//Events//./", a key without a leading slash, steps above the root
    // and "/general/presavedpasswords" all count. Writes below Events and reads of
    // PresavedPasswords need full access; reading an Events hook, writing the look-alike group
    // EventsLog and writing PresavedPasswords (here empty) do not.
    const Case cases[] = {
        {"CONFIG_WRITE_STRING,/Events/onClientBeforeBind.,touch /tmp/x", true},
        {"CONFIG_WRITE_STRING,/events/onClientAfterBind.,x", true},
        {"CONFIG_WRITE_STRING,/General/../Events/onClientBeforeUnbind.,x", true},
        {"CONFIG_WRITE_STRING,//Events//./onClientAfterUnbind.,x", true},
        {"CONFIG_WRITE_STRING,Events/onClientBeforeBind.,x", true},
        {"CONFIG_WRITE_STRING,../../Events/onClientBeforeBind.,x", true},
        {"CONFIG_WRITE_BOOL,/Events/x,1", true},
        {"CONFIG_WRITE_INT,/Events/x,1", true},
        {"CONFIG_READ_STRING,/General/PresavedPasswords", true},
        {"CONFIG_READ_STRING,/General/./PresavedPasswords", true},
        {"CONFIG_READ_LONG,/general/presavedpasswords", true},
        {"CONFIG_READ_BOOL,/Settings/../General/PresavedPasswords", true},
        {"CONFIG_WRITE_STRING,/Settings/ClientId,x", false},
        {"CONFIG_READ_STRING,/Events/onClientBeforeBind.", false},
        {"CONFIG_WRITE_STRING,/EventsLog/x,x", false},
        {"CONFIG_WRITE_STRING,/General/PresavedPasswords,", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const wxString refused = replyAt(c.request, partial);
        if (c.needsFull) {
            EXPECT_EQ(refused, "ERROR: Invalid access for action");
        } else {
            EXPECT_NE(refused, "ERROR: Invalid access for action");
        }
        // Full access must get past the access check for every row; the reply may still be an
        // error of another kind.
        EXPECT_NE(replyAt(c.request, IPCServer::ACCESS_FULL), "ERROR: Invalid access for action");
    }
    // The instance's own user, over the real channel.
    EXPECT_EQ(reply("CONFIG_WRITE_STRING,/Events/onClientBeforeBind.SER1,logger bound"), "OK");
    EXPECT_EQ(configValue("/Events/onClientBeforeBind.SER1"), "logger bound");
}

// The group of the file that holds the entry whose value is `value`.
std::string sectionHolding(const std::string& file, const std::string& value) {
    std::string section;
    size_t start = 0;
    while (start < file.size()) {
        size_t end = file.find('\n', start);
        if (end == std::string::npos)
            end = file.size();
        const std::string line = file.substr(start, end - start);
        start = end + 1;
        // A line starting with '[' opens a group named by the text up to ']'; otherwise a line
        // ending in "=value" is the entry sought, and the group seen last is returned.
        if (!line.empty() && line[0] == '[')
            section = line.substr(1, line.find(']') - 1);
        else if (line.size() > value.size() &&
                 line.compare(line.size() - value.size(), value.size(), value) == 0 &&
                 line[line.size() - value.size() - 1] == '=')
            return section;
    }
    // No line ended in "=value", so the test fails showing this text rather than an empty group
    // name, which is a real answer for the root group.
    return "(not written)";
}

TEST_F(ConfigCommandsTest, AWriteIsJudgedBelowEventsExactlyWhereTheStorePutsIt) {
    const int partial = 1;
    struct Case {
        const char* key;
        const char* section;  // where the store writes it
    };
    // A last "." or ".." is an entry's name; in the group path they move.
    const Case cases[] = {
        {"/Events/.", "Events"},
        {"/Events/..", "Events"},
        {"/Events/x/..", "Events/x"},
        {"/Events/x/../..", "Events"},
        {"/Events/./y", "Events"},
        {"/x/../Events/y", "Events"},
        {"/../../Events/y", "Events"},
        {"//Events//./y", "Events"},
        {"/Events/.. ", "Events"},
        {"/E/./.", "E"},
        {"/E/./x/y", "E/x"},
        {"/Events/../y", ""},
        {"/Events/../..", ""},
        {"/x/../..", ""},
        {"/Events", ""},
        {"/Events./y", "Events."},
        {"/x/.y/Events", "x/.y"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case writes a distinct mark, so sectionHolding finds only this write even when
        // several keys land in the same group.
        const std::string value = "mark" + std::to_string(++n);
        const std::string request = std::string("CONFIG_WRITE_STRING,") + c.key + "," + value;
        const bool refused =
            replyAt(wxString::FromUTF8(request), partial) == "ERROR: Invalid access for action";
        // The partial-access attempt above is refused or allowed first; this full-access write
        // must then succeed so the group can be read from the file, and ASSERT stops the test
        // rather than compare against an entry that is not there.
        ASSERT_EQ(replyAt(wxString::FromUTF8(request), IPCServer::ACCESS_FULL), "OK");
        const std::string section = sectionHolding(readFile(home() + "/vnx.ini"), value);
        EXPECT_EQ(section, c.section);
        // Below Events means the group is Events or starts with "Events/"; "Events." and "x/.y"
        // are outside. So "/Events/../y", which lands in the root group, is allowed at partial
        // access, while "/x/../Events/y", which lands in Events, is refused.
        const bool belowEvents = section == "Events" || section.rfind("Events/", 0) == 0;
        EXPECT_EQ(refused, belowEvents);
    }
}

TEST_F(ConfigCommandsTest, CertificatesStayInsideTheHubCertificateFolder) {
    ASSERT_EQ(mkdir(certFolder().c_str(), 0700), 0);
    // A file beside the certificate folder that the escaping names below point at; it must still
    // read "untouched" at the end.
    writeFile(home() + "/victim.pem", "untouched");
    struct Case {
        const char* request;
        const char* reply;
    };
    // Only a file name directly inside vnxcerts is accepted: parent steps, absolute paths, the
    // configuration file, a trailing slash, a subfolder and a second removal of the same file all
    // answer ERROR. CERT_LIST answers each name followed by a line feed, and empty text for an
    // empty folder.
    const Case cases[] = {
        {"CERT_LIST,vnxcerts", ""},
        {"CERT_ADD,vnxcerts/SER1.pem,-----BEGIN CERTIFICATE-----", "OK"},
        {"CERT_LIST,vnxcerts", "SER1.pem\n"},
        // The contents are everything after the name (a PEM file's text part
        // holds commas).
        {"CERT_ADD,vnxcerts/SER2.pem,Subject: C = US, O = Lab\n-----BEGIN CERTIFICATE-----", "OK"},
        {"CERT_ADD,../x.pem,x", "ERROR"},
        {"CERT_ADD,vnxcerts/../victim.pem,x", "ERROR"},
        {"CERT_ADD,/tmp/x.pem,x", "ERROR"},
        {"CERT_ADD,vnx.ini,[Events]", "ERROR"},
        {"CERT_ADD,vnxcerts/,x", "ERROR"},
        {"CERT_ADD,vnxcerts/sub/x.pem,x", "ERROR"},
        {"CERT_REMOVE,victim.pem", "ERROR"},
        {"CERT_REMOVE,vnxcerts/../victim.pem", "ERROR"},
        {"CERT_LIST,..", "ERROR"},
        {"CERT_LIST,.", "ERROR"},
        {"CERT_REMOVE,vnxcerts/SER1.pem", "OK"},
        {"CERT_REMOVE,vnxcerts/SER1.pem", "ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    // The second certificate was stored whole, with its commas and line feed.
    EXPECT_EQ(readFile(home() + "/vnxcerts/SER2.pem"),
              "Subject: C = US, O = Lab\n-----BEGIN CERTIFICATE-----");
    EXPECT_EQ(readFile(home() + "/victim.pem"), "untouched");
    EXPECT_FALSE(fileExists(home() + "/x.pem"));
}

}  // namespace
