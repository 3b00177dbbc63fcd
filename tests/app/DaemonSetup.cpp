/*
 * Shared helpers for the daemon tests. writeDaemonConfig turns "/Section/Key" settings into an ini
 * file under the sandbox home, and startWindowOnHub builds on it before spawning the window. The
 * wait functions poll a file or a control reply until some text appears, while occurrences and
 * countedLines read counts out of the daemon's log. SandboxChannel saves this process's IPC paths,
 * points them at the sandbox while it lives and puts the saved paths back when it is destroyed.
 */
#include "tests/app/DaemonSetup.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <thread>

#include "control/IPCClient.h"
#include "tests/support/simhub/SimCertificate.h"

using namespace testing_support;

namespace app_test {

void writeDaemonConfig(const VnxSandbox& sandbox, const Settings& settings) {
    const std::string certificate = sandbox.file("client.pem");
    EXPECT_TRUE(simhub::writeClientCertificateFile(certificate,
                                                   simhub::makeSimCertificate(2048, "client")));
    // The certificate and client id come first and the caller's settings are appended after them,
    // so a repeated key is written twice within its section.
    Settings all = {{"/General/SSLClientCert", certificate}, {"/Settings/ClientId", "e2e-client"}};
    all.insert(all.end(), settings.begin(), settings.end());
    std::map<std::string, std::string> sections;
    for (const auto& [key, value] : all) {
        // The key must start with a slash and hold a second one: "/Settings/ManualHubs" gives
        // slash 9, section "Settings" and line "ManualHubs=value".
        const size_t slash = key.find('/', 1);
        sections[key.substr(1, slash - 1)] += key.substr(slash + 1) + "=" + value + "\n";
    }
    std::string text;
    // std::map orders the sections by name, so "General" is written before "Settings".
    for (const auto& [section, lines] : sections)
        text += "[" + section + "]\n" + lines;
    const std::string folder = sandbox.home() + "/.Varnexa";
    // The result is not checked, so a folder that already exists is simply written into.
    mkdir(folder.c_str(), 0700);
    writeFile(folder + "/vnx.ini", text);
}

pid_t startWindowOnHub(testing_support::VnxSandbox& sandbox, const std::string& display,
                       const std::string& hubAddress, const Settings& more) {
    Settings settings = {{"/Settings/ManualHubs", hubAddress}, {"/General/AutoFind", "0"}};
    settings.insert(settings.end(), more.begin(), more.end());
    writeDaemonConfig(sandbox, settings);
    testing_support::RunOptions window;
    window.display = display;
    const pid_t pid = sandbox.spawn({}, window);
    return sandbox.waitForChannel() ? pid : -1;
}

const char* const kXdotool = "/usr/bin/xdotool";

std::string xdotool(const std::string& display, const std::string& args) {
    const std::string command =
        "DISPLAY=" + display + " timeout 30 " + kXdotool + " " + args + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[256];
        // Reads in 256-byte chunks until fread returns 0, at end of output or on error.
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

void reuseFreedMemoryInChildren() {
    const char* inherited = std::getenv("ASAN_OPTIONS");
    // A separator is added only when inherited options are non-empty, so "a=1" becomes
    // "a=1:quarantine_size_mb=0:…".
    const std::string asanOptions =
        std::string(inherited ? inherited : "") + (inherited && *inherited ? ":" : "") +
        "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:malloc_context_size=0";
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
}

std::string wholeLog(const VnxSandbox& sandbox) {
    // The rotated ".0" file goes first, so the text runs in the order it was written.
    return readFile(sandbox.defaultLog() + ".0") + readFile(sandbox.defaultLog());
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Each search restarts one past the last match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

namespace {

// "1,234" as a number.
size_t countOf(const std::string& digits) {
    // Skips every non-digit, so "1,234" gives 1234.
    size_t count = 0;
    for (const char c : digits) {
        if (c >= '0' && c <= '9')
            count = count * 10 + size_t(c - '0');
    }
    return count;
}

}  // namespace

size_t countedLines(const std::string& log, const std::string& one, const std::string& many,
                    const std::string& from) {
    // Group 1 is the count, group 2 the kind's words and group 3 the rest of the line after
    // "from".
    static const std::regex countLine("\xe2\x80\xa6 ([0-9,]+) more (.*?) like this from ([^\n]*)");
    static const std::regex item("([0-9,]+) ([^,)]+)");
    size_t total = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), countLine), end; it != end; ++it) {
        // rfind at 0 is a prefix test, and an empty `from` matches every count line.
        if ((*it)[3].str().rfind(from, 0) != 0)
            continue;
        const std::string what = (*it)[2];
        if (what == one || what == many) {
            total += countOf((*it)[1]);
            continue;
        }
        if (what.rfind("lines (", 0) != 0)
            continue;
        // Starts after the 7 characters of "lines (", and each item such as "12 messages" stops
        // before a comma or ")".
        for (std::sregex_iterator part(what.begin() + 7, what.end(), item); part != end; ++part) {
            if ((*part)[2] == one || (*part)[2] == many)
                total += countOf((*part)[1]);
        }
    }
    return total;
}

bool waitForText(const std::string& path, const std::string& text, size_t times,
                 std::chrono::milliseconds deadline) {
    return waitUntil([&] { return occurrences(readFile(path), text) >= times; }, deadline);
}

bool waitForReply(VnxSandbox& sandbox, const std::string& command, const std::string& text,
                  std::chrono::milliseconds deadline) {
    return waitUntil([&] { return sandbox.control(command).out.find(text) != std::string::npos; },
                     deadline);
}

// saved_ is taken in the initializer, before setIpcPaths changes the paths, so the destructor can
// restore the old ones.
SandboxChannel::SandboxChannel(const VnxSandbox& sandbox) : saved_(platformInfo()) {
    setIpcPaths(sandbox.requestFifo(), sandbox.responseFifo(), sandbox.ipcDir() + "/vnx_ipc");
}

SandboxChannel::~SandboxChannel() {
    setIpcPaths(saved_.ipcRequestPath, saved_.ipcResponsePath, saved_.ipcSocketDir);
}

std::string SandboxChannel::ask(const std::string& request) const {
    const Result<wxString> answer = sendSocketRequest(wxString::FromUTF8(request.c_str()));
    return answer ? answer.value().utf8_string()
                  : "(no reply: " + answer.error().utf8_string() + ")";
}

}  // namespace app_test
