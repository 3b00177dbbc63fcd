#include "tests/admin/ServedPackageFixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

#include "core/JoinableThread.h"
#include "tests/admin/AdminTestSupport.h"
#include "tests/admin/HubLinks.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace admin_test {

const char* const kServedPassword = "hub admin";

namespace {

// A field of /proc/self/status, in bytes ("VmRSS", "VmHWM").
std::size_t memoryField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoul(line.substr(prefix.size())) * 1024;
    }
    return 0;
}

// From here on, VmHWM is the peak since now.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string writeFile(const TempDir& dir, const char* name, const std::string& bytes) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

std::string ServedPackageTest::bigText(const std::string& variable, std::size_t bytes) {
    std::ostringstream script;
    script << "var " << variable << " = \"x\"\n"
           << "while (" << variable << ".size() * 2 <= " << bytes << ") { " << variable
           << " += " << variable << " }\n"
           << variable << " += " << variable << ".substr(0, " << bytes << " - " << variable
           << ".size())\n";
    return script.str();
}

void ServedPackageTest::serve(const ServedPackage& row) {
    SCOPED_TRACE(row.name);
    // The row's settings hold for this row only.
    std::vector<std::pair<wxString, wxString>> earlier;
    for (const auto& [key, value] : row.settings) {
        wxString old;
        earlier.emplace_back(key, app->configReadString(key, &old) ? old : wxString("0"));
        app->configWriteString(key, value);
    }
    struct Restore {
        Application* app;
        const std::vector<std::pair<wxString, wxString>>& earlier;
        ~Restore() {
            for (const auto& [key, value] : earlier)
                app->configWriteString(key, value);
        }
    } restore{app.get(), earlier};

    // Each row's hub is another hub (its certificate is its own, and the
    // client pins a hub's certificate by its serial number).
    static int served = 0;
    const std::string serial = "SIM-SERVED-" + std::to_string(++served);
    std::vector<std::string> args{
        "--name",   "SimHub 1", "--serial",         serial,         "--devices", "0",
        "--groups", "0",        "--admin-password", kServedPassword};
    if (row.package) {
        args.insert(args.end(), {"--admin-package", writeFile(home, "package.bin", *row.package)});
    } else {
        args.insert(args.end(),
                    {"--admin-layout",
                     writeFile(home, "layout.xrc", row.layout.empty() ? kTestDialog : row.layout),
                     "--admin-script", writeFile(home, "script.chai", row.script)});
    }
    args.insert(args.end(), row.hubArgs.begin(), row.hubArgs.end());
    hub_test::SimHubProcess hub(args);
    ASSERT_NE(hub.port(), 0) << hub.banner();
    // The hub's lines are read as it prints them: a hub whose output is not
    // read stops answering once the pipe is full.
    std::mutex linesMutex;
    std::vector<std::string> hubLines;
    JoinableThread reader;
    ASSERT_TRUE(reader.start("hub lines", [&] {
        for (;;) {
            const std::string line = hub.readLine(std::chrono::hours(1));
            if (line.empty())
                return;
            std::lock_guard<std::mutex> lock(linesMutex);
            hubLines.push_back(line);
        }
    }));
    struct StopHub {
        hub_test::SimHubProcess& hub;
        JoinableThread& reader;
        ~StopHub() {
            hub.stop(SIGKILL);
            reader.join();
        }
    } stopHub{hub, reader};
    const auto linesSoFar = [&] {
        std::lock_guard<std::mutex> lock(linesMutex);
        return hubLines.size();
    };

    LogCapture log;
    wxString told;
    bool ended = false;
    // One scope per dialog, in the order they come.
    std::vector<std::unique_ptr<ModalExpectations>> modals;
    if (row.prompt) {
        modals.push_back(std::make_unique<ModalExpectations>(std::initializer_list<ExpectedModal>{
            expectModal<wxPasswordEntryDialog>([](wxPasswordEntryDialog& prompt) {
                prompt.SetValue(kServedPassword);
                return wxID_OK;
            })}));
    }
    for (const ExpectedModal& modal : row.during) {
        modals.push_back(
            std::make_unique<ModalExpectations>(std::initializer_list<ExpectedModal>{modal}));
    }
    if (row.dialog) {
        const auto work = row.whileOpen;
        modals.push_back(std::make_unique<ModalExpectations>(std::initializer_list<ExpectedModal>{
            expectModalShown<wxDialog>([work](wxDialog& dialog) {
                if (work)
                    work(dialog);
                return wxID_CANCEL;
            })}));
    }
    if (!row.told.empty()) {
        // The box as the user sees it, in the screenshots ("served-<row>").
        std::string shot = "served-";
        for (const char* c = row.name; *c; ++c)
            shot += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '-';
        ExpectedModal box =
            expectModalShown<wxMessageDialogBase>([&told, shot](wxMessageDialogBase& shown) {
                // The box breaks long lines at blanks; the rows' texts are
                // matched across those breaks.
                told = shown.GetMessage();
                told.Replace("\n", " ");
                saveScreenshot(&shown, shot);
                return wxID_OK;
            });
        box.description = "a message box";
        modals.push_back(
            std::make_unique<ModalExpectations>(std::initializer_list<ExpectedModal>{box}));
    }
    const auto remaining = [&] {
        std::size_t left = 0;
        for (const auto& scope : modals)
            left += scope->remaining();
        return left;
    };

    const std::size_t before = memoryField("VmRSS");
    resetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    {
        HubLinks links(app.get());
        links.open(hub.port(), 7);
        // The package comes after the login; the run is over when its last
        // dialog has been answered (or, for a run that shows none, when
        // what it logged is there).
        EXPECT_TRUE(pumpUntil(
            [&] {
                if (!modals.empty())
                    return remaining() == 0;
                return !row.logged.empty() && log.contains(wxString::FromUTF8(row.logged[0]));
            },
            60s))
            << log.text();
        ended = true;
        // The hub's lines for what it received, while the main loop turns
        // so that queued requests still go out.
        EXPECT_TRUE(pumpUntil([&] { return linesSoFar() >= row.hubSaw.size(); }, 30s));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t peak = memoryField("VmHWM");

    // The window handles its queue again at once.
    bool answered = false;
    const auto asked = std::chrono::steady_clock::now();
    wxTheApp->CallAfter([&answered] { answered = true; });
    EXPECT_TRUE(pumpUntil([&] { return answered; }, 10s));
    const double answerSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();

    EXPECT_TRUE(ended);
    if (!row.told.empty()) {
        EXPECT_NE(told.find(wxString::FromUTF8(row.told)), wxString::npos) << told;
    }
    // A refusal of a file operation is one line of the log, not one for
    // each layer it passes.
    for (const std::string& text : row.logged) {
        const auto records = log.records();
        const auto times = std::count_if(records.begin(), records.end(), [&](const auto& record) {
            return record.text.Contains(wxString::FromUTF8(text));
        });
        if (text.find(" refused: ") != std::string::npos)
            EXPECT_EQ(times, 1) << text << "\n" << log.text();
        else
            EXPECT_GE(times, 1) << text << "\n" << log.text();
    }
    for (const std::string& text : row.neverLogged)
        EXPECT_FALSE(log.contains(wxString::FromUTF8(text))) << text << "\n" << log.text();
    {
        std::lock_guard<std::mutex> lock(linesMutex);
        hubLines.resize(std::min(hubLines.size(), row.hubSaw.size() + 1));
        EXPECT_EQ(hubLines, row.hubSaw);
    }
    const std::size_t growth = peak > before ? peak - before : 0;
    EXPECT_LE(growth, row.memoryMargin)
        << "peak " << (peak >> 20) << " MiB, before " << (before >> 20) << " MiB";
    std::cout << "[ measured ] " << row.name << ": " << seconds << " s, peak memory +"
              << (growth >> 20) << " MiB, window answered after " << answerSeconds << " s"
              << std::endl;
}

void ServedPackageTest::serveAll(const std::vector<ServedPackage>& rows) {
    for (const ServedPackage& row : rows)
        serve(row);
}

}  // namespace admin_test
