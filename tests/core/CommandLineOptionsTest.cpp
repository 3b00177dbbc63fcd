/*
 * Checks that command-line options reach LocalApplication. parse() puts a program name in front of
 * the given words, registers the application's options on a wxCmdLineParser, parses, and passes
 * the parser to a fresh LocalApplication. It then copies the resulting fields into a Parsed value.
 * The tests cover value options and switches, the control command taken from an option or from
 * trailing words, and a usage text that begins with the logo line and lists every long option.
 */
#include <gtest/gtest.h>
#include <wx/cmdline.h>

#include <string>
#include <vector>

#include "core/LocalApplication.h"
#include "tests/support/BusHarness.h"

namespace {

struct Parsed {
    wxString logTarget, configPath, controlCommand, redirectFile;
    bool autoFindAtStart, startMinimized, daemonMode;
};

// Each call builds its own parser and application, so no state carries from one case to the next.
// Parse(false) parses without printing usage on an error and returns 0 on success, which the
// EXPECT_EQ checks.
Parsed parse(const std::vector<const char*>& args) {
    std::vector<const char*> argv = {"vnxmanager"};
    argv.insert(argv.end(), args.begin(), args.end());
    wxCmdLineParser parser(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
    LocalApplication::OnInitCmdLineImpl(parser);
    EXPECT_EQ(parser.Parse(false), 0);
    LocalApplication app(wxTheApp);
    app.autoFindAtStart = true;  // to see -e clear it
    EXPECT_TRUE(app.OnCmdLineParsedImpl(parser));
    return {app.logTarget,       app.configPath,     app.controlCommand, app.redirectFile,
            app.autoFindAtStart, app.startMinimized, app.daemonMode};
}

TEST(CommandLineOptions, ValuesAndSwitchesReachTheApplication) {
    const Parsed all =
        parse({"-l", "MemoryLog", "-c", "/x/vnx.ini", "-r", "out.txt", "-e", "-g", "-n"});
    EXPECT_EQ(all.logTarget, "MemoryLog");
    EXPECT_EQ(all.configPath, "/x/vnx.ini");
    EXPECT_EQ(all.redirectFile, "out.txt");
    EXPECT_EQ(all.controlCommand, "");
    EXPECT_FALSE(all.autoFindAtStart);
    EXPECT_TRUE(all.startMinimized);
    EXPECT_TRUE(all.daemonMode);

    const Parsed none = parse({});
    EXPECT_EQ(none.logTarget, "");
    EXPECT_EQ(none.configPath, "");
    EXPECT_EQ(none.redirectFile, "");
    EXPECT_TRUE(none.autoFindAtStart);
    EXPECT_FALSE(none.startMinimized);
    EXPECT_FALSE(none.daemonMode);
}

TEST(CommandLineOptions, ControlCommandComesFromTheOptionOrTheTrailingWords) {
    struct Case {
        std::vector<const char*> args;
        const char* command;
    };
    // The option wins over trailing words: the -t VERSION row ignores LIST FULL. Trailing words
    // are joined with one space and blanks at the end are dropped, so "LIST", "FULL  " gives "LIST
    // FULL". A lone switch leaves the command empty.
    for (const Case& c : std::vector<Case>{
             {{"-t", "CONNECT DEVICE,VX02-Hub.1201"}, "CONNECT DEVICE,VX02-Hub.1201"},
             {{"--control=LIST FULL"}, "LIST FULL"},
             {{"CONNECT", "DEVICE,VX02-Hub.1201"}, "CONNECT DEVICE,VX02-Hub.1201"},
             {{"-t", "VERSION", "LIST", "FULL"}, "VERSION"},  // the option wins
             {{"LIST", "FULL  "}, "LIST FULL"},               // blanks at the end go
             {{"-g"}, ""},
         }) {
        EXPECT_EQ(parse(c.args).controlCommand, c.command) << c.command;
    }
}

TEST(CommandLineOptions, UsageStartsWithTheLogo) {
    const char* argv[] = {"vnxmanager"};
    wxCmdLineParser parser(1, const_cast<char**>(argv));
    LocalApplication::OnInitCmdLineImpl(parser);
    const wxString usage = parser.GetUsageString();
    // The usage text must begin with the logo line, checked up to and including its newline.
    EXPECT_TRUE(usage.StartsWith("Varnexa Manager, ver 3.1.20.1\n")) << usage;
    for (const char* option : {"--config", "--control", "--autofind-off", "--start-minimized",
                               "--redirect", "--log", "--daemon", "--help"})
        EXPECT_NE(usage.Find(option), wxNOT_FOUND) << option;
}

}  // namespace
