#include "gui/CustomLogViewerController.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "core/Application.h"
#include "core/CustomLog.h"
#include "core/TextCut.h"
#include "core/records/LogItemEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "gui/CentreWhenShown.h"
#include "gui/LayoutLookups.h"

namespace {

const char* const kViewerName = "customLogViewer";
const wxSize kViewerSize(780, 480);

constexpr LayoutControl<wxTextCtrl> kLogText{"logTextCtrl", wxTE_MULTILINE | wxTE_READONLY};
constexpr LayoutControl<wxButton> kRefreshButton{"refreshButton"};
constexpr LayoutControl<wxButton> kClearButton{"clearButton"};
constexpr LayoutControl<wxButton> kCopyButton{"copyButton"};
// The stock OK button closes (hides) the window.
constexpr LayoutControl<wxButton> kViewerCloseButton{"wxID_OK"};

}  // namespace

WindowLookup CustomLogViewerController::layoutLookup() {
    return {kViewerName,
            false,
            kViewerSize,
            kViewerCloseButton.name,
            {lookupOf(kLogText), lookupOf(kRefreshButton), lookupOf(kClearButton),
             lookupOf(kCopyButton), lookupOf(kViewerCloseButton)}};
}

CustomLogViewerController::CustomLogViewerController(wxWindow* parent, Application* application)
    : parent(parent), application(application) {
    if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, kViewerName)) {
        wxLogError("The system messages window cannot be loaded");
        return;
    }
    text_ = kLogText.in(dialog);
    if (!text_) {
        wxLogError("The system messages window lacks its text");
        return;
    }
    loaded_ = true;
    // Hidden, the control takes lines without laying them out.
    text_->Freeze();
    bindEvents();
    dialog.Bind(wxEVT_BUTTON, &CustomLogViewerController::handleRefreshClick, this,
                kRefreshButton.id());
    dialog.Bind(wxEVT_BUTTON, &CustomLogViewerController::handleClearClick, this,
                kClearButton.id());
    dialog.Bind(wxEVT_BUTTON, &CustomLogViewerController::handleCopyClick, this, kCopyButton.id());
    dialog.Bind(wxEVT_BUTTON, &CustomLogViewerController::handleCloseClick, this,
                kViewerCloseButton.id());
    dialog.Bind(wxEVT_CLOSE_WINDOW, &CustomLogViewerController::handleClose, this);
    dialog.Bind(wxEVT_CHAR_HOOK, &CustomLogViewerController::handleCharHook, this);
    text_->Bind(wxEVT_SIZE, &CustomLogViewerController::handleTextSize, this);
    text_->Bind(wxEVT_KEY_DOWN, &CustomLogViewerController::handleTextInput, this);
    text_->Bind(wxEVT_LEFT_DOWN, &CustomLogViewerController::handleTextInput, this);
    text_->Bind(wxEVT_MOUSEWHEEL, &CustomLogViewerController::handleTextInput, this);
    dialog.SetSize(kViewerSize);
    centreWhenShown(&dialog);
    timer = std::make_unique<wxTimer>(&dialog);
    dialog.Bind(wxEVT_TIMER, &CustomLogViewerController::handleTimer, this, timer->GetId());
}

CustomLogViewerController::~CustomLogViewerController() {
    unbindEvents();
    if (timer)
        timer->Stop();
}

void CustomLogViewerController::bindEvents() {
    if (!loaded_ || !bindings_.empty())
        return;
    bindings_.bind(EVT_LOG_ITEM, &CustomLogViewerController::handleLogItem, this);
    bindings_.bind(EVT_LOG_CLEARED, &CustomLogViewerController::handleLogCleared, this);
    bindings_.bind(EVT_SHOW_LOG_VIEWER, &CustomLogViewerController::handleShowLogViewer, this);
    bindings_.bind(EVT_LOG_VIEWER_SCROLL_TO_END, &CustomLogViewerController::handleScrollToEnd,
                   this);
}

void CustomLogViewerController::unbindEvents() {
    bindings_.unbindAll();
}

// --- Text ---

wxString CustomLogViewerController::limitText(const wxString& text) {
    if (text.length() <= kTextLimit)
        return text;
    size_t cut = text.length() / 2;
    int breaks = 0;
    for (size_t i = text.length(); i-- > 0;) {
        if (text[i] == '\n' && ++breaks == kKeptLineBreaks) {
            cut = i;
            break;
        }
    }
    // Long lines (a hub's, a script's): the last lines are still over the
    // limit. Whole lines go from the front until the rest is within it.
    if (text.length() - (cut + 1) > kTextLimit) {
        const size_t within = text.find('\n', text.length() - kTextLimit - 1);
        if (within != wxString::npos && within + 1 < text.length())
            cut = within;
    }
    return text.Mid(cut + 1);
}

wxString CustomLogViewerController::limitLines(const wxString& text) {
    wxString out;
    size_t start = 0;
    while (start < text.length()) {
        size_t end = text.find('\n', start);
        const size_t next = end == wxString::npos ? text.length() : end + 1;
        if (end == wxString::npos)
            end = text.length();
        if (end - start > kLineLimit) {
            if (out.empty())
                out = text.Left(start);
            out += cutText(text.Mid(start, end - start), kLineLimit) + text.Mid(end, next - end);
        } else if (!out.empty()) {
            out += text.Mid(start, next - start);
        }
        start = next;
    }
    return out.empty() ? text : out;
}

void CustomLogViewerController::setLimitedText(wxTextCtrl* control, const wxString& text) {
    // The control's length is known without copying its text out, which
    // every appended line would otherwise pay for.
    if (text.empty() && static_cast<size_t>(control->GetLastPosition()) <= kTextLimit)
        return;
    const wxString given = text.empty() ? control->GetValue() : text;
    const wxString kept = limitText(given);
    // Setting an unchanged text would only move the view back to the top.
    if (!text.empty() || kept.length() != given.length())
        control->ChangeValue(kept);
}

wxString CustomLogViewerController::levelTag(unsigned level) {
    return logLevelTag(level);
}

// Stamped as the log file stamps its lines, in local time. Lines come in
// bursts within one second: its stamp is formatted once.
wxString CustomLogViewerController::logLine(const LogItemEvent& item) {
    static time_t stampedAt = -1;
    static wxString stamp;
    const time_t made =
        item.info.timestampMS > 0 ? time_t(item.info.timestampMS / 1000) : item.info.timestamp;
    if (made != stampedAt) {
        stamp = wxDateTime(made).Format("%Y-%m-%d %H:%M:%S");
        stampedAt = made;
    }
    wxString line;
    line.reserve(stamp.length() + 8 + item.message.length() + 1);
    line << stamp << ' ' << levelTag(item.level) << item.message << '\n';
    return line;
}

void CustomLogViewerController::appendLogItem(const LogItemEvent& item) {
    const wxString line = limitLines(logLine(item));
    setLimitedText(text_, wxString());
    text_->AppendText(line);
}

// --- Showing ---

bool CustomLogViewerController::isReloading() const {
    return timer && timer->IsRunning();
}

void CustomLogViewerController::reload() {
    const wxString text = application->showLog();
    if (!text.empty())
        setLimitedText(text_, limitLines(limitText(text)));
    if (!timer->IsRunning() && application->serviceMode)
        timer->Start(kReloadPeriodMs, wxTIMER_CONTINUOUS);
    postMessage(EVT_LOG_VIEWER_SCROLL_TO_END);
}

void CustomLogViewerController::refresh() {
    if (!loaded_)
        return;
    reload();
    // Laid out once, as it is shown.
    if (text_->IsFrozen())
        text_->Thaw();
    // Opened over the window it belongs to, at its own size (the layout
    // centred it at the layout's size); a shown one stays where it is.
    if (!dialog.IsShown())
        dialog.CentreOnParent(wxBOTH);
    dialog.Show();
    dialog.Iconize(false);
    dialog.Raise();
    dialog.SetFocus();
}

void CustomLogViewerController::hide() {
    followEnd_ = false;
    timer->Stop();
    dialog.Hide();
    if (!text_->IsFrozen())
        text_->Freeze();
}

// --- Bus handlers: the only ones of their ids; the messages end here ---

void CustomLogViewerController::handleLogItem(wxThreadEvent& event) {
    LogItemEvent item;
    if (readPayload(event, &item))
        appendLogItem(item);
}

void CustomLogViewerController::handleLogCleared(wxThreadEvent&) {
    text_->Clear();
}

void CustomLogViewerController::handleShowLogViewer(wxThreadEvent&) {
    refresh();
}

void CustomLogViewerController::handleScrollToEnd(wxThreadEvent&) {
    // Hidden again meanwhile: there is no view to scroll.
    if (text_->IsFrozen())
        return;
    followEnd_ = true;
    text_->ShowPosition(text_->GetLastPosition());
}

// The text gets its final size only as the manager frames the window, which
// may be after the view went to the end: at the size it went there with, the
// last lines would lie below the view, or the view past them. Laid out anew,
// it goes to the end again.
void CustomLogViewerController::handleTextSize(wxSizeEvent& event) {
    event.Skip();
    if (!followEnd_ || text_->IsFrozen())
        return;
    text_->CallAfter([this] {
        if (followEnd_ && !text_->IsFrozen())
            text_->ShowPosition(text_->GetLastPosition());
    });
}

void CustomLogViewerController::handleTextInput(wxEvent& event) {
    event.Skip();
    followEnd_ = false;
}

// --- Window handlers ---

void CustomLogViewerController::handleRefreshClick(wxCommandEvent&) {
    refresh();
}

// The log target clears first; the refresh queued after it reads what is
// left.
void CustomLogViewerController::handleClearClick(wxCommandEvent&) {
    postMessage(EVT_CLEAR_LOG);
    postMessage(EVT_SHOW_LOG_VIEWER);
}

void CustomLogViewerController::handleCopyClick(wxCommandEvent&) {
    if (!wxTheClipboard->Open()) {
        MessageBoxEvent box;
        box.message = "Failed to open the clipboard";
        box.style = kErrorBoxStyle;
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, box);
        return;
    }
    wxTheClipboard->SetData(new wxTextDataObject(text_->GetValue()));
    wxTheClipboard->Close();
}

void CustomLogViewerController::handleCloseClick(wxCommandEvent&) {
    hide();
}

// The title bar's close box and Escape only hide the window.
// The object holds the dialog: it is never destroyed from outside.
void CustomLogViewerController::handleClose(wxCloseEvent& event) {
    if (event.CanVeto())
        event.Veto();
    hide();
}

void CustomLogViewerController::handleCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_F5)
        postMessage(EVT_SHOW_LOG_VIEWER);
    event.Skip();
}

// The service's log text: reloaded in place, the window left where the user
// put it.
void CustomLogViewerController::handleTimer(wxTimerEvent&) {
    reload();
}
