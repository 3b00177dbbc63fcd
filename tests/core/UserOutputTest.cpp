/*
 * Tests how replies reach the user: BestOutput writes to standard output as UTF-8 with exactly one
 * trailing line break, and LocalApplication::responseOutputter writes to its redirect file or,
 * when that cannot be opened, to the log. Standard output is captured by pointing its descriptor
 * at a temporary file while the call runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "core/BestOutput.h"
#include "core/LocalApplication.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

using namespace testing_support;

namespace {

// What a call writes to standard output (redirected to a file meanwhile).
std::string capturedStdout(const std::function<void()>& fn) {
    TempDir dir;
    const std::string path = dir.file("stdout");
    // Flushing first keeps earlier buffered output out of the captured file.
    std::fflush(stdout);
    // The saved descriptor lets standard output be restored after the call.
    const int saved = dup(STDOUT_FILENO);
    FILE* file = std::fopen(path.c_str(), "w");
    dup2(fileno(file), STDOUT_FILENO);
    fn();
    // Flushing before restoring makes sure everything the call wrote lands in the file.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(file);
    return readFile(path);
}

TEST(BestOutput, WritesUtf8WithExactlyOneLineBreakAtTheEnd) {
    struct Case {
        wxString text;
        std::string written;
    };
    // The "100% %s" case checks that the text is written as is and never used as a format string.
    for (const Case& c : {Case{"OK", "OK\n"}, Case{"OK\n", "OK\n"}, Case{"a\nb", "a\nb\n"},
                          Case{"", "\n"}, Case{"100% %s", "100% %s\n"},
                          Case{wxString::FromUTF8("gr\xC3\xBC\xC3\x9F"), "gr\xC3\xBC\xC3\x9F\n"}}) {
        BestOutput output;
        EXPECT_EQ(capturedStdout([&] { output.Output(c.text); }), c.written);
    }
}

class ResponseOutputterTest : public TempHomeTest {};

TEST_F(ResponseOutputterTest, ARedirectFileIsReplacedByTheTextAndOneLineBreak) {
    LocalApplication app(wxTheApp);
    app.redirectFile = wxString(home() + "/reply.txt");
    // Longer old contents prove the file is truncated, not overwritten in place.
    writeFile(home() + "/reply.txt", "older and much longer contents\n\n\n");
    app.responseOutputter(wxString::FromUTF8("100% \xC3\xBC"));
    EXPECT_EQ(readFile(home() + "/reply.txt"), "100% \xC3\xBC\n");
}

TEST_F(ResponseOutputterTest, AnUnopenableRedirectFileLeavesTheTextInTheLog) {
    LocalApplication app(wxTheApp);
    app.redirectFile = wxString(home() + "/missing/reply.txt");
    LogCapture log;
    app.responseOutputter("Please run with 100% sudo");
    EXPECT_TRUE(log.contains(wxLOG_Message, "Please run with 100% sudo")) << log.text();
    // The missing directory is not created to hold the reply.
    EXPECT_FALSE(fileExists(home() + "/missing"));
}

}  // namespace
