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
