#include <gtest/gtest.h>
#include <wx/cmdline.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ConsoleCommandLine.h"
#include "core/LocalApplication.h"

namespace {

struct Case {
    std::vector<const char*> args;  // after the program name
    bool console;
};

// The line as the application's option parser reads it.
struct Parsed {
    std::vector<const char*> argv;
    std::unique_ptr<wxCmdLineParser> parser;
    int result = 0;
};

Parsed parseAsTheApplication(const std::vector<const char*>& args) {
    Parsed parsed;
    parsed.argv = {"vnxmanager"};
    parsed.argv.insert(parsed.argv.end(), args.begin(), args.end());
    parsed.parser = std::make_unique<wxCmdLineParser>(static_cast<int>(parsed.argv.size()),
                                                      const_cast<char**>(parsed.argv.data()));
    LocalApplication::OnInitCmdLineImpl(*parsed.parser);
    wxMessageOutput* previous = wxMessageOutput::Set(nullptr);  // no usage or error texts
    parsed.result = parsed.parser->Parse(false);
    wxMessageOutput::Set(previous);
    return parsed;
}

// What the option parser itself makes of the line: console when it finds the
// daemon switch, a control command or command words.
bool parserSaysConsole(const std::vector<const char*>& args, int* parseResult) {
    const Parsed parsed = parseAsTheApplication(args);
    *parseResult = parsed.result;
    const wxCmdLineParser& parser = *parsed.parser;
    return parsed.result == 0 &&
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

// What the parser leaves for the start: true when the line parses and
// names no control command, so the process goes on to start an instance.
// The command is read as LocalApplication reads it.
bool parserMayStart(const std::vector<const char*>& args) {
    const Parsed parsed = parseAsTheApplication(args);
    if (parsed.result != 0)
        return false;  // the usage text or an error, then the end
    const wxCmdLineParser& parser = *parsed.parser;
    wxString command;
    if (!parser.Found("t", &command)) {
        for (size_t i = 0; i < parser.GetParamCount(); ++i)
            command += parser.GetParam(i) + " ";
        while (command.EndsWith(" "))
            command.RemoveLast();
    }
    return command.empty();
}

TEST(ConsoleCommandLine, AControlCommandOrTheHelpIsSeenAsNeverStartingAnInstance) {
    const std::vector<Case> cases = {
        // Only a command or the usage text follows.
        {{"-t", "VERSION"}, true},
        {{"-tVERSION"}, true},
        {{"-t=VERSION"}, true},
        {{"-gtVERSION"}, true},
        {{"--control=VERSION"}, true},
        {{"--control", "VERSION"}, true},
        {{"-t", " "}, true},  // sent as it is
        {{"HELP"}, true},
        {{"CONNECT", "DEVICE,VX02-Hub.1201"}, true},
        {{"-n", "-t", "VERSION"}, true},  // the command wins over the daemon
        {{"-c", "my.ini", "LIST"}, true},
        {{"--", "-n"}, true},
        {{"-"}, true},
        {{"-h"}, true},
        {{"--help"}, true},
        {{"-gh"}, true},
        {{"-n", "-h"}, true},
        // A start may follow, or the scan cannot tell: the parts are loaded.
        {{}, false},
        {{"-n"}, false},
        {{"-gn"}, false},
        {{"-c", "-h"}, false},  // "-h" is -c's value
        {{"-c", "LIST", "-n"}, false},
        {{"-l", "-t", "-n"}, false},
        {{"-cn"}, false},
        {{"-t", ""}, false},  // an empty command: the start runs
        {{"--control="}, false},
        {{"-t="}, false},
        {{"-t", "", "LIST"}, false},  // the option decides, not the words
        {{"-t", "LIST", "-t", ""}, false},
        {{""}, false},
        {{" ", "  "}, false},  // words of spaces make no command
        {{"--"}, false},
        {{"-x", "-h"}, false},  // refused by the parser: no matter
        {{"--service-gui"}, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"vnxmanager"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const bool controlOnly = isControlCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(controlOnly, c.console) << describe(c.args);
        // A wrong yes would start an instance without its hub parts.
        if (controlOnly) {
            EXPECT_FALSE(parserMayStart(c.args)) << describe(c.args);
        }
    }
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
