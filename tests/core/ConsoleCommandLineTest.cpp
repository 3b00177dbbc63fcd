#include <gtest/gtest.h>
#include <wx/cmdline.h>

#include <string>
#include <vector>

#include "core/ConsoleCommandLine.h"
#include "core/LocalApplication.h"

namespace {

struct Case {
    std::vector<const char*> args;  // after the program name
    bool console;
};

// What the option parser itself makes of the line: console when it finds the
// daemon switch, a control command or command words.
bool parserSaysConsole(const std::vector<const char*>& args, int* parseResult) {
    std::vector<const char*> argv = {"vnxmanager"};
    argv.insert(argv.end(), args.begin(), args.end());
    wxCmdLineParser parser(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
    LocalApplication::OnInitCmdLineImpl(parser);
    wxMessageOutput* previous = wxMessageOutput::Set(nullptr);  // no error texts
    *parseResult = parser.Parse(false);
    wxMessageOutput::Set(previous);
    return *parseResult == 0 &&
           (parser.Found("n") || parser.Found("t") || parser.GetParamCount() > 0);
}

bool preScan(const std::vector<const char*>& args) {
    std::vector<const char*> argv = {"vnxmanager"};
    argv.insert(argv.end(), args.begin(), args.end());
    return isConsoleCommandLine(static_cast<int>(argv.size()), argv.data());
}

std::string describe(const std::vector<const char*>& args) {
    std::string text;
    for (const char* a : args)
        text += std::string("[") + a + "]";
    return text;
}

TEST(ConsoleCommandLine, EveryConsoleFormIsSeenBeforeTheToolkitStarts) {
    const std::vector<Case> cases = {
        {{}, false},
        {{"-g"}, false},
        {{"-e", "-g"}, false},
        {{"-c", "my.ini"}, false},
        {{"--config=my.ini", "-l", "OSEventLog"}, false},
        {{"-c", "LIST"}, false},  // a value, not a command word
        {{"-r", "out.txt", "-l", "x"}, false},
        {{"-cn"}, false},       // -c with the value "n"
        {{"-c", "-n"}, false},  // "-n" is -c's value
        {{"--log", "-n"}, false},
        {{"-n"}, true},
        {{"--daemon"}, true},
        {{"-gn"}, true},
        {{"-egn"}, true},
        {{"-nc", "x"}, true},
        {{"-t", "LIST"}, true},
        {{"-tLIST"}, true},
        {{"-t=LIST"}, true},
        {{"-gtLIST"}, true},
        {{"--control=LIST"}, true},
        {{"--control", "LIST"}, true},
        {{"LIST"}, true},
        {{"CONNECT", "DEVICE,VX02-Hub.1201"}, true},
        {{"-g", "LIST"}, true},
        {{"-c", "my.ini", "LIST"}, true},
        {{"--", "-n"}, true},  // a command word after "--"
        {{"--"}, false},
        {{"-"}, true},
        {{"--service-gui"}, false},
        {{"-g", "--service-gui"}, false},
        {{"--service-gui", "-n"}, true},  // the daemon wins
    };
    for (const Case& c : cases) {
        int parseResult = 0;
        EXPECT_EQ(preScan(c.args), c.console) << describe(c.args);
        EXPECT_EQ(parserSaysConsole(c.args, &parseResult), c.console)
            << describe(c.args) << " (the parser disagrees with the table)";
        EXPECT_EQ(parseResult, 0) << describe(c.args);
    }
}

TEST(ConsoleCommandLine, ServiceWordsHelpAndIncompleteControlTakeTheConsoleClass) {
    // The parser refuses most of these or shows the usage text: either way
    // the console class does it, without a display.
    for (const std::vector<const char*>& args :
         std::vector<std::vector<const char*>>{{"-s"},
                                               {"-d"},
                                               {"--drivers"},
                                               {"-i"},
                                               {"--install-service"},
                                               {"-w"},
                                               {"-u"},
                                               {"--uninstall-service"},
                                               {"-t"},
                                               {"--control"},
                                               {"-h"},
                                               {"--help"},
                                               {"-gh"}}) {
        EXPECT_TRUE(preScan(args)) << describe(args);
    }
    // An unknown option alone is the window class's to refuse.
    EXPECT_FALSE(preScan({"-x"}));
    EXPECT_FALSE(preScan({"--bogus"}));
}

TEST(ConsoleCommandLine, TheServiceWindowSwitchIsSeenUnlessItIsAValue) {
    const std::vector<Case> cases = {
        {{"--service-gui"}, true},
        {{"-g", "--service-gui"}, true},
        {{"--service-gui", "-l", "x"}, true},
        {{"-c", "--service-gui"}, false},  // -c's value
        {{"--log", "--service-gui"}, false},
        {{"-gl", "--service-gui"}, false},
        {{"--", "--service-gui"}, false},  // a command word
        {{}, false},
        {{"-n"}, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"vnxmanager"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(isServiceGuiCommandLine(static_cast<int>(argv.size()), argv.data()), c.console)
            << describe(c.args);
    }
}

}  // namespace
