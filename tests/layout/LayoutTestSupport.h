#pragma once
// Helpers of the layout tests: whether a display is up, waiting for a window
// to be drawn, screenshots, and a log target that keeps what the toolkit
// reports.

#include <wx/log.h>
#include <wx/string.h>
#include <wx/toplevel.h>

#include <string>
#include <vector>

namespace layout_test {

void setDisplayReady(bool ready);
bool displayReady();

// Shows the window and dispatches events until it is drawn on the screen
// (generous deadline). False when it never got there.
bool showAndWait(wxTopLevelWindow* window);

// Writes what the screen shows of the window (without decorations) as
// <build>/test/screenshots/<name>.png. Returns the path, empty on failure.
std::string screenshot(wxTopLevelWindow* window, const std::string& name);

// Keeps every record logged while it is the active target.
class LogCollector : public wxLog {
public:
    LogCollector();
    ~LogCollector() override;
    const std::vector<wxString>& errors() const { return errors_; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* previous_;
    std::vector<wxString> errors_;
};

}  // namespace layout_test
