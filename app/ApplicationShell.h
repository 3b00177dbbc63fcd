#pragma once
// The toolkit's application class around LocalApplication: every decision
// is LocalApplication's, the shell only forwards the toolkit's calls.
// `ToolkitApp` is wxAppConsole for the console variants and wxApp for the
// window.

#include <wx/cmdline.h>

#include "core/LocalApplication.h"
#include "core/ProcessExitCode.h"

template <class ToolkitApp>
class ApplicationShell : public ToolkitApp, public LocalApplication {
public:
    ApplicationShell() : LocalApplication(this) {}

    bool OnInit() override {
        noteToolkitStarted();
        const bool run = OnInitImpl();
        if (!run)
            closeDown();  // the toolkit cleans up at once, without OnExit
        return run;
    }
    int OnExit() override {
        closeDown();
        return ToolkitApp::OnExit();
    }
    void OnFatalException() override { OnFatalExceptionImpl(); }
    void OnInitCmdLine(wxCmdLineParser& parser) override { OnInitCmdLineImpl(parser); }
    bool OnCmdLineParsed(wxCmdLineParser& parser) override { return OnCmdLineParsedImpl(parser); }
    bool OnCmdLineHelp(wxCmdLineParser& parser) override { return OnCmdLineHelpImpl(parser); }
    bool OnCmdLineError(wxCmdLineParser& parser) override { return OnCmdLineErrorImpl(parser); }
};
