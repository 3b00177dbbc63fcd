#include "core/ConsoleCommandLine.h"

#include <cstring>
#include <string>

namespace {

const char* const kServiceWords[] = {"-s", "-d", "--drivers",          "-i", "--install-service",
                                     "-w", "-u", "--uninstall-service"};

bool isServiceWord(const std::string& arg) {
    for (const char* word : kServiceWords) {
        if (arg == word)
            return true;
    }
    return false;
}

// The options that take a value, by their short and long names.
bool takesValue(char shortName) {
    return shortName == 'c' || shortName == 't' || shortName == 'r' || shortName == 'l';
}

bool longTakesValue(const std::string& name) {
    return name == "config" || name == "control" || name == "redirect" || name == "log";
}

const char* const kServiceGuiSwitch = "--service-gui";

enum class Verdict { Console, Other, SkipNext };

// "--name" or "--name=value".
Verdict longOption(const std::string& arg) {
    const size_t equals = arg.find('=');
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (name == "control" || name == "daemon" || name == "help")
        return Verdict::Console;
    if (longTakesValue(name) && equals == std::string::npos)
        return Verdict::SkipNext;
    return Verdict::Other;
}

// "-abc": a group of switches, where an option that takes a value takes the
// rest of the group, or the next argument when the group ends with it.
Verdict shortGroup(const std::string& arg) {
    for (size_t i = 1; i < arg.size(); ++i) {
        const char c = arg[i];
        if (c == 'n' || c == 't' || c == 'h')
            return Verdict::Console;
        if (takesValue(c))
            return i + 1 == arg.size() ? Verdict::SkipNext : Verdict::Other;
        if (c != 'e' && c != 'g')
            return Verdict::Other;  // unknown: the parser refuses the line
    }
    return Verdict::Other;
}

}  // namespace

bool isConsoleCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (isServiceWord(arg))
            return true;
        if (arg == "--")
            return i + 1 < argc;  // everything after it is a command word
        Verdict verdict;
        if (arg.size() < 2 || arg[0] != '-') {
            verdict = Verdict::Console;  // a command word ("-" alone is one too)
        } else if (arg[1] == '-') {
            verdict = longOption(arg);
        } else {
            verdict = shortGroup(arg);
        }
        if (verdict == Verdict::Console)
            return true;
        if (verdict == Verdict::SkipNext)
            ++i;
    }
    return false;
}

bool isServiceGuiCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--")
            return false;
        if (arg == kServiceGuiSwitch)
            return true;
        // The value of an option is never taken for the switch.
        const bool option = arg.size() >= 2 && arg[0] == '-';
        if (option && (arg[1] == '-' ? longOption(arg) : shortGroup(arg)) == Verdict::SkipNext)
            ++i;
    }
    return false;
}

namespace {

// What isControlCommandLine has seen so far.
struct ControlScan {
    bool help = false;
    bool controlOption = false;  // -t or --control, with any value
    bool emptyControl = false;   // one of them with an empty value
    bool commandWords = false;   // a word with more than spaces
    bool unknown = false;        // a switch the parser refuses

    void control(const std::string& value) {
        controlOption = true;
        // "-t=X": the parser takes the value after the sign.
        if (value.empty() || value == "=" || value == ":")
            emptyControl = true;
    }
    void word(const std::string& arg) {
        if (arg.find_first_not_of(' ') != std::string::npos)
            commandWords = true;
    }
};

// Returns how many arguments after `i` the group took as a value.
int scanShortGroup(const std::string& arg, const std::string* next, ControlScan& scan) {
    for (size_t i = 1; i < arg.size(); ++i) {
        const char c = arg[i];
        if (c == 'h') {
            scan.help = true;
            return 0;
        }
        if (takesValue(c)) {
            const bool fromNext = i + 1 == arg.size();
            const std::string value = fromNext ? (next ? *next : std::string()) : arg.substr(i + 1);
            if (c == 't')
                scan.control(value);
            return fromNext && next ? 1 : 0;
        }
        if (c != 'e' && c != 'g' && c != 'n') {
            scan.unknown = true;
            return 0;
        }
    }
    return 0;
}

int scanLongOption(const std::string& arg, const std::string* next, ControlScan& scan) {
    const size_t equals = arg.find('=');
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (name == "help") {
        scan.help = true;
        return 0;
    }
    if (!longTakesValue(name))
        return 0;
    const bool fromNext = equals == std::string::npos;
    if (name == "control")
        scan.control(fromNext ? (next ? *next : std::string()) : arg.substr(equals + 1));
    return fromNext && next ? 1 : 0;
}

}  // namespace

bool isControlCommandLine(int argc, const char* const* argv) {
    ControlScan scan;
    for (int i = 1; i < argc && !scan.help && !scan.unknown; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--") {
            for (++i; i < argc; ++i)
                scan.word(argv[i] ? argv[i] : "");
            break;
        }
        const std::string next = i + 1 < argc && argv[i + 1] ? argv[i + 1] : "";
        const std::string* nextArg = i + 1 < argc ? &next : nullptr;
        if (arg.size() < 2 || arg[0] != '-')
            scan.word(arg);
        else if (arg[1] == '-')
            i += scanLongOption(arg, nextArg, scan);
        else
            i += scanShortGroup(arg, nextArg, scan);
    }
    if (scan.help)
        return true;
    if (scan.unknown)
        return false;
    // A control option decides alone: the words are then not read.
    if (scan.controlOption)
        return !scan.emptyControl;
    return scan.commandWords;
}
