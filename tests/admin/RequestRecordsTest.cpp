// The records the script's requests become, read back the way a hub reads
// them: the three lengths and strings, the keys, the password record, and
// the connection every request names.
#include <gtest/gtest.h>

#include "admin/ServerAdminController.h"
#include "core/records/EncryptedRequest.h"
#include "tests/admin/AdminTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/simhub/SimHubAdmin.h"

using namespace testing_support;
using namespace admin_test;

namespace {

using RequestRecordsTest = AdminTest;

std::string bytesOf(const EncryptedRequest& request) {
    return std::string(reinterpret_cast<const char*>(request.data()), request.size());
}

std::string passwordChangeKey(const std::string& password) {
    std::string key = simhub::adminKey(password);
    key.back() = '\0';
    return key;
}

TEST_F(RequestRecordsTest, RequestsAreTheirRecordEncipheredWhole) {
    const char* const script = R"(
RemoteExec("status")
RemoteExec("", "", "")
RemoteExec("set", "done")
RemoteExec("set", "done", "port=1")
Log(GetAdminPassword())
SetAdminPassword("short")
RemoteExec("under short")
Log(GetAdminPassword())
SetAdminPassword("a\0b")
Log(GetAdminPassword())
)";
    const std::string first = "first password";
    MessageRecorder recorder{{EVT_REMOTE_EXEC_REQUEST, EVT_SET_ADMIN_PASSWORD}};
    LogCapture log;
    runAdministration(
        makePackage(first, script), first, [](wxDialog&) {}, 12);

    const auto requests = recorder.payloads<EncryptedRequest>(EVT_REMOTE_EXEC_REQUEST);
    ASSERT_EQ(requests.size(), 5u);
    const struct {
        std::string password;
        simhub::AdminRecord record;
        size_t size;
    } expected[] = {
        {first, {"status", "", ""}, 12 + 6},         {first, {"", "", ""}, 12},
        {first, {"set", "done", ""}, 12 + 7},        {first, {"set", "done", "port=1"}, 12 + 13},
        {"short", {"under short", "", ""}, 12 + 11},
    };
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].connectionId, 12u);
        ASSERT_EQ(requests[i].size(), expected[i].size) << i;
        simhub::AdminRecord record;
        ASSERT_TRUE(simhub::parseAdminRecord(
            simhub::decipherAdmin(simhub::adminKey(expected[i].password), bytesOf(requests[i])),
            &record))
            << i;
        EXPECT_EQ(record.first, expected[i].record.first) << i;
        EXPECT_EQ(record.callback, expected[i].record.callback) << i;
        EXPECT_EQ(record.data, expected[i].record.data) << i;
    }

    // A password of 8 bytes or more changes under a key whose last byte is
    // zero; a shorter one under the administrator key. The record is the
    // password and a zero byte; what follows an embedded zero goes as zeros.
    const auto changes = recorder.payloads<EncryptedRequest>(EVT_SET_ADMIN_PASSWORD);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].connectionId, 12u);
    EXPECT_EQ(simhub::decipherAdmin(passwordChangeKey(first), bytesOf(changes[0])),
              std::string("short\0", 6));
    EXPECT_NE(simhub::decipherAdmin(simhub::adminKey(first), bytesOf(changes[0])),
              std::string("short\0", 6));
    EXPECT_EQ(simhub::decipherAdmin(simhub::adminKey("short"), bytesOf(changes[1])),
              std::string("a\0\0\0", 4));

    std::vector<wxString> passwords;
    for (const auto& record : log.records()) {
        if (record.level == wxLOG_Message)
            passwords.push_back(record.text);
    }
    EXPECT_EQ(passwords, (std::vector<wxString>{first, "short", "a"}));
}

TEST_F(RequestRecordsTest, ASecondPackageWhileARunIsOpenIsRefused) {
    LogCapture log;
    const std::string package = makePackage("pw", "// nothing\n");
    bool refused = false;
    runAdministration(package, "pw", [&](wxDialog&) {
        // No prompt comes for it: the guard would fail the test.
        ServerAdminController second(frame(),
                                     reinterpret_cast<const unsigned char*>(package.data()),
                                     static_cast<int>(package.size()), 8, "Other Hub");
        refused = log.contains(wxLOG_Error, "An administration dialog is already open");
    });
    EXPECT_TRUE(refused) << log.text();
}

}  // namespace
