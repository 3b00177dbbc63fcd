#pragma once
// The system messages window: the client's log as text. It shows the whole
// log text when opened or refreshed, and appends every new record as one
// line while it exists (hidden or not, so that it is current when shown).
// Made once, hidden, by the window controller and kept until that goes;
// opening it again only shows it again. While hidden its text control is
// frozen: lines go into the text without being laid out, which a burst of
// log lines would otherwise pay for line by line; the text is laid out once
// when the window is shown. A line shows at most kLineLimit characters.
//
// What the window holds is so bounded in characters whatever the log's
// lines: kTextLimit, plus the line being added (at most kLineLimit
// characters, an ellipsis and a line break): 36,866 characters, some
// 144 KiB as the toolkit's wide characters.
//
// Opened or refreshed, the window shows the end of the text, its last line
// whole, and keeps it there as the text gets its final size, until the user
// scrolls or types in it.
//
// In the window that drives a running service, the log text comes from the
// service over the control channel, so an open window reloads it every 3 s.
// Those reloads only replace the text: they never show, raise or focus the
// window, so the user can work in another window (or keep this one
// minimized) while it follows the log. Only an explicit open does that.
//
// Threads: main thread only; records of other threads arrive as copies
// through the bus.

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/string.h>

#include <memory>

#include "core/Bus.h"
#include "gui/StaysClosedDialog.h"

class Application;
class LogItemEvent;
class wxTextCtrl;
class wxTimer;
class wxTimerEvent;
struct WindowLookup;

class CustomLogViewerController : public wxEvtHandler {
public:
    // The control keeps at most this many characters untouched; a longer
    // text is cut back to its last lines: the last kKeptLineBreaks - 1, or
    // fewer when those are longer than this together.
    static constexpr size_t kTextLimit = 0x8000;
    // A cut text keeps what follows its kKeptLineBreaks-th line break
    // counted from the end.
    static constexpr int kKeptLineBreaks = 200;
    // How often the service's log text is reloaded.
    static constexpr int kReloadPeriodMs = 3000;
    // A line shows at most this many characters: a hub's or a script's
    // megabyte of text would take the text control seconds to lay out.
    static constexpr size_t kLineLimit = 4096;

    // Loads "customLogViewer" with `parent` and binds its handlers; the
    // window stays hidden.
    CustomLogViewerController(wxWindow* parent, Application* application);
    // Stops the timer; the timer and then the dialog go with the object.
    ~CustomLogViewerController() override;
    CustomLogViewerController(const CustomLogViewerController&) = delete;
    CustomLogViewerController& operator=(const CustomLogViewerController&) = delete;

    // What the window finds in the layout and the size it gives it.
    static WindowLookup layoutLookup();

    // The four bus handlers (log record, log cleared, show, scroll to end).
    void bindEvents();
    void unbindEvents();

    // Gives the control `text` (its own text when `text` is empty), cut to
    // the limit.
    static void setLimitedText(wxTextCtrl* control, const wxString& text);
    // The part of `text` that stays within the limit.
    static wxString limitText(const wxString& text);
    // `text` with every line longer than kLineLimit cut there (and marked).
    static wxString limitLines(const wxString& text);
    // The line a record shows as: date, time, level tag and text.
    static wxString logLine(const LogItemEvent& item);
    // "FATAL :", "ERROR :", "WARN  :" or "INFO  :".
    static wxString levelTag(unsigned level);

    // Reloads the whole log text; then shows, raises and focuses the window
    // (an explicit open: the menu, F5, the refresh button).
    void refresh();
    void appendLogItem(const LogItemEvent& item);

    bool isLoaded() const { return loaded_; }
    wxTextCtrl* textControl() const { return text_; }
    bool isReloading() const;

    StaysClosedDialog dialog;        // "customLogViewer"
    wxWindow* parent;                // the main frame; not owned
    Application* application;        // not owned
    std::unique_ptr<wxTimer> timer;  // ticks arrive at the dialog

private:
    // Reloads the text and starts the service's reloads where they apply;
    // shows nothing.
    void reload();

    void handleLogItem(wxThreadEvent& event);
    void handleLogCleared(wxThreadEvent& event);
    void handleShowLogViewer(wxThreadEvent& event);
    void handleScrollToEnd(wxThreadEvent& event);
    void handleTextSize(wxSizeEvent& event);
    // A key, a click or the wheel in the text: the user reads where they go.
    void handleTextInput(wxEvent& event);

    void handleRefreshClick(wxCommandEvent& event);
    void handleClearClick(wxCommandEvent& event);
    void handleCopyClick(wxCommandEvent& event);
    void handleCloseClick(wxCommandEvent& event);
    void handleClose(wxCloseEvent& event);
    void handleCharHook(wxKeyEvent& event);
    void handleTimer(wxTimerEvent& event);
    // Stops the reloads and hides the window (it is never destroyed here).
    void hide();

    bool loaded_ = false;
    // The view is to show the end of the text (see the file comment).
    bool followEnd_ = false;
    wxTextCtrl* text_ = nullptr;  // "logTextCtrl", a control of the dialog
    BusBindings bindings_;
};
