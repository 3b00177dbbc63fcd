// Process entry of vnxmanager. For now it declares the command line and prints
// the usage text; the three roles are started from here as they are built.
#include <wx/cmdline.h>
#include <wx/init.h>

#include <cstdio>

namespace {
const char* const kTitle = "Varnexa Manager";
const char* const kVersion = "3.1.20.1";
}  // namespace

int main(int argc, char** argv) {
    wxInitializer init(argc, argv);
    if (!init.IsOk()) return 1;

    wxCmdLineParser parser(argc, argv);
    parser.SetSwitchChars("-");
    parser.SetLogo(wxString::Format("%s, ver %s", kTitle, kVersion));
    parser.AddSwitch("h", "help", "Display this help", wxCMD_LINE_OPTION_HELP);
    parser.AddOption("c", "config", "Configuration file to use");
    parser.AddOption("t", "control", "Issue command (in quotes) to running client");
    parser.AddSwitch("e", "autofind-off", "Start with auto-find off");
    parser.AddSwitch("g", "start-minimized", "Start the Manager minimized");
    parser.AddOption("r", "redirect",
                     wxString("When used with ") + "option t" +
                         ", redirect output to file instead of console");
    parser.AddOption("l", "log",
                     "Log file (or \"OSEventLog\" for syslog, \"MemoryLog\" for Memory log)");
    parser.AddSwitch("n", "daemon", "Run as a daemon");
    parser.AddParam("command...", wxCMD_LINE_VAL_STRING,
                    wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);
    parser.EnableLongOptions();

    int rc = parser.Parse(false);
    if (rc != 0) {
        std::puts(parser.GetUsageString().mb_str());
        return rc < 0 ? 0 : 1;
    }
    std::puts("vnxmanager: the window and the daemon are not built yet.");
    return 0;
}
