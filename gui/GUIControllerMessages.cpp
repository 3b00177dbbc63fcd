// Messages the window itself answers: message boxes and the message list,
// the device password, the administration package, the latency window,
// About and the refresh of the tree.
//
// Boxes and the password dialog are modal; a modal loop keeps dispatching
// bus messages, so they go through the controller's modal queue and stand
// one at a time instead of nesting. Their handlers touch nothing of the
// controller once the dialog has returned: the shut-down may have run in
// the dialog's loop. Only a couple of boxes wait: a burst of messages (a
// hub's, a script's) goes on as rows of the message list, which the list
// says once, and into the log.
//
// A hub never takes the keyboard from the user: while the user has a window
// of their own open (a dialog, a question, a menu, or System Messages or
// Statistics while it has the keyboard), a hub's box, a hub's password
// prompt and a package's password prompt wait and show once that window
// has closed or let the keyboard go, and the message list neither comes on
// screen nor takes the focus. Only a couple of boxes wait so; the rest of
// a burst goes on as rows. Each such dialog that waited, or that comes
// while the user is typing, takes no key in its first second on screen
// (HeldDialogKeys.h).
//
// What the user sees comes in the order it came: rows that arrive while a
// box of the queue is open or waits wait until the boxes before them have
// been shown, rows that came before a box go into the list before the box
// shows or waits (and the list comes on screen before the boxes that waited
// with it), and once a box has become a row, the boxes after it become
// rows too until those rows are shown. The list comes on screen only when
// no modal dialog or menu is open: over one it would take none of the keys,
// which go to the dialog underneath, or it would take them from the menu.
// Rows reach the list at most kListPace apart, in batches: however fast
// hubs send, the window keeps drawing and answering.
//
// What a hub asked for belongs to its connection: a password prompt or an
// administration package that waited for the user and whose hub has gone
// by the time it would show (its connection ended, the hub removed, or
// another hub answering at its address) is dropped with a line in the log,
// so that nothing the user types goes to no hub and no box later says a
// hub refused what it never got. A password prompt on screen whose hub
// goes is closed, and a box tells the user that nothing was sent. Every
// request still waiting when the window ends (boxes, prompts, a package)
// is written to the log.

#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "admin/ServerAdminController.h"
#include "core/AdminGate.h"
#include "core/Application.h"
#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/ControlCharacters.h"
#include "core/Language.h"
#include "core/LogHubLine.h"
#include "core/Product.h"
#include "core/TextCut.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/records/LookupStateControlEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/RequestDevicePasswordPayload.h"
#include "core/records/StartServerAdminPayload.h"
#include "gui/AboutController.h"
#include "gui/CentreWhenShown.h"
#include "gui/CustomLogViewerController.h"
#include "gui/GUIController.h"
#include "gui/HeldDialogKeys.h"
#include "gui/MainWindowLayout.h"
#include "gui/MessageBoxText.h"
#include "gui/MessageListCtrl.h"
#include "gui/ModalDialogTracker.h"
#include "gui/ModalQueue.h"
#include "gui/OpenMenuTracker.h"
#include "gui/ResourceImages.h"
#include "gui/SaveablePasswordDialog.h"
#include "gui/StatisticsViewer.h"

namespace {

const char* const kListIcons[] = {"sign-error-icon.png", "sign-warning-icon.png",
                                  "sign-info-icon.png"};

// A box waits behind at most this many dialogs, or for the user's window
// to close; later ones become rows.
constexpr size_t kBoxesWaiting = 2;
// A row shows at most this many characters of its message. With the rows
// the list keeps and those waiting for it (MessageListCtrl.h), it holds at
// most some 2,050,000 characters (about 8 MiB as the toolkit's wide
// characters), however long and many the texts that came.
constexpr size_t kRowTextLimit = 1024;
// Rows reach the list at most this often: a batch each time, whatever came
// meanwhile.
constexpr auto kListPace = std::chrono::milliseconds(100);
// The time a batch may spend measuring rows for the column's width; rows
// left unmeasured are measured with the next batches.
constexpr auto kListFitTime = std::chrono::milliseconds(10);

// The list window grows to show its widest row whole, up to the width of
// the screen's work area, and stays centred on the window it belongs to. A
// list the user has moved or resized stays as they left it: its rows scroll.
void widenToRows(wxDialog& window, wxListCtrl& list) {
    if (placedByUser(&window))
        return;
    const int chrome = window.GetSize().GetWidth() - list.GetClientSize().GetWidth();
    const int display = wxDisplay::GetFromWindow(&window);
    const int screen =
        wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea().GetWidth();
    const int wanted = std::min(list.GetColumnWidth(0) + chrome, screen);
    if (wanted <= window.GetSize().GetWidth())
        return;
    window.SetSize(wxSize(wanted, window.GetSize().GetHeight()));
    if (window.IsShown())
        centreOnItsParent(&window);
}

const char* const kCollapsedNotice =
    "More messages arrived while others were waiting: they are listed here";
const char* const kPasswordRequestDropped =
    "A device asked for its password while too many dialogs were waiting: use the device "
    "again to be asked";

// A line about a request of a hub that the user was asked or was to be
// asked (a device's password prompt, an administration package): dropped
// or closed because its hub is gone, or not shown before the window ended.
// Each is news, written every time and outside the hub's bounded lines
// (core/LogHubLine.h), so that the log always says what was dropped: one
// comes only of a request that waited for the user's windows or stood
// open before the user, so there are at most the modal queue's capacity
// and a package of them each time the user closes a window, and as many
// once as the window ends, however often a hub comes and goes.
void logHubRequestLine(const wxString& text) {
    wxLogMessage("%s", cutText(text, kBoxTextLimit));
}

// `what` was dropped as it would have shown: its hub is gone.
void logDroppedForGoneHub(const wxString& what, const HubLineSource& hub) {
    logHubRequestLine(wxString::Format("%s%s was dropped: the hub %s is gone", what.Left(1).Upper(),
                                       what.Mid(1), hub.hub));
}

// `what` waited still when the window ended.
void logUnshown(const wxString& what, const HubLineSource& hub) {
    logHubRequestLine(
        wxString::Format("Not shown before the window ended: %s of the hub %s", what, hub.hub));
}

// A box's text is cut to what a person reads as it comes in, before a box,
// a waiting request, a list row or the log keeps any of it: what the window
// holds of a hub's messages is bounded in bytes as well as in number, and
// the full text is not kept.
bool readBox(const wxThreadEvent& event, MessageBoxEvent* box) {
    if (!readPayload(event, box))
        return false;
    box->message = cutText(box->message, kBoxTextLimit);
    return true;
}

}  // namespace

// The only handler of this id in the window: the message ends here.
void GUIController::handleDisplaySingleMessageBox(wxThreadEvent& event) {
    MessageBoxEvent box;
    if (!readBox(event, &box))
        return;
    const long style = static_cast<long>(box.style);
    // Behind rows that wait for the boxes before them, a box is a row too.
    if (boxesBecomeRows_) {
        collapseIntoList(box.message, style, box.source(), box.inLog);
        return;
    }
    const wxString text = messageBoxText(box.message);
    // A hub's text waits for the user's windows; the client's own (a
    // dialog's answer to a key, say) shows over them.
    const auto origin =
        box.connectionId != 0 ? ModalQueue::Origin::Hub : ModalQueue::Origin::Client;
    // The rows that came before the box are the list's before the box shows
    // or waits, unless they wait for boxes before them.
    if (listMsgBoxBuilt && !modalQueue_->busy() && modalQueue_->waiting() == 0 &&
        mainwindow::kMessageRows.in(listMsgBox)->waiting() > 0)
        showMessageListRows();
    // A box the window ends before showing is told to the log, unless its
    // poster wrote it there.
    std::function<void()> unshown;
    if (!box.inLog) {
        unshown = [message = box.message, from = box.source()] {
            logHubLine(HubLineKind::Message, from, wxLOG_Message,
                       "Not shown before the window ended: " + messageListRowText(message));
        };
    }
    if (!modalQueue_->run([text, style] { showMessageBox(text, PROGRAM_TITLE, style, nullptr); },
                          kBoxesWaiting, origin, std::move(unshown))) {
        collapseIntoList(box.message, style, box.source(), box.inLog);
    }
}

// An administration script's box: its run shows one at a time and waits
// for each, so it does not wait in the modal queue, as the questions do not.
void GUIController::showMessage(const MessageBoxEvent& box) {
    showMessageBox(messageBoxText(cutText(box.message, kBoxTextLimit)), PROGRAM_TITLE,
                   static_cast<long>(box.style), nullptr);
}

// Messages that come in bursts gather as rows of one list window.
void GUIController::handleDisplayCoalescableMessageBox(wxThreadEvent& event) {
    MessageBoxEvent box;
    if (!readBox(event, &box))
        return;
    addMessageListRow(box.message, static_cast<long>(box.style));
}

// The row only waits here: showMessageListRows puts it into the list.
void GUIController::addMessageListRow(const wxString& message, long style) {
    if (!listMsgBoxBuilt && !buildListMsgBox())
        return;
    mainwindow::kMessageRows.in(listMsgBox)
        ->arrive(cutText(messageListRowText(message), kRowTextLimit), messageListImage(style));
    // The first row after a pause shows at once; the rows of a burst wait
    // for the next batch.
    if (listRowsTimer_->IsRunning())
        return;
    const auto since = std::chrono::steady_clock::now() - listRowsShownAt_;
    if (since >= kListPace) {
        showMessageListRows();
    } else {
        listRowsTimer_->StartOnce(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(kListPace - since).count()));
    }
}

void GUIController::showMessageListRows() {
    listRowsShownAt_ = std::chrono::steady_clock::now();
    if (stopped_ || !listMsgBoxBuilt)
        return;
    // Rows wait for the boxes open or waiting before them.
    if (modalQueue_->busy() || modalQueue_->waiting() > 0) {
        listRowsTimer_->StartOnce(static_cast<int>(kListPace.count()));
        return;
    }
    const bool measured = takeArrivedRows();
    if (!bringMessageListOnScreen() || !measured)
        listRowsTimer_->StartOnce(static_cast<int>(kListPace.count()));
}

bool GUIController::takeArrivedRows() {
    boxesBecomeRows_ = false;
    MessageListCtrl* list = mainwindow::kMessageRows.in(listMsgBox);
    const bool added = list->waiting() > 0;
    if (added)
        list->showArrived();
    listMsgBoxCount = static_cast<int>(list->shownRows());
    const bool measured = list->fitColumn(listRowsShownAt_ + kListFitTime);
    widenToRows(listMsgBox, *list);
    if (added && !userHasWindowOpen())
        list->SetFocus();
    return measured;
}

bool GUIController::bringMessageListOnScreen() {
    if (!listMsgBoxShowPending || listMsgBoxCount == 0)
        return true;
    if (userHasWindowOpen())
        return false;
    listMsgBoxShowPending = false;
    // Each burst's list opens over the window, wherever it stands now.
    listMsgBox.CentreOnParent(wxBOTH);
    listMsgBox.Show();
    listMsgBox.Raise();
    return true;
}

bool GUIController::userHasWindowOpen() const {
    // The two windows of the user's that are not modal hold the keyboard
    // only while they have it: a box over them would take the keys typed
    // there.
    const auto hasKeyboard = [](wxTopLevelWindow* window) {
        return window && window->IsShown() && window->IsActive();
    };
    return modals_->openCount() > 0 || menus_->anyOpen() ||
           (logViewer && logViewer->isLoaded() && hasKeyboard(&logViewer->dialog)) ||
           hasKeyboard(statisticsViewer);
}

void GUIController::handleUserWindowActivate(wxActivateEvent& event) {
    event.Skip();
    if (!event.GetActive())
        CallAfter(&GUIController::resumeHeldRequests);
}

void GUIController::resumeHeldRequests() {
    if (stopped_ || modals_->ending())
        return;
    // A dialog that stood over a prompt whose hub went has closed.
    closePromptOfGoneHub();
    if (userHasWindowOpen())
        return;
    // The list's rows came before the boxes that waited with them.
    if (listMsgBoxBuilt)
        bringMessageListOnScreen();
    const std::shared_ptr<const bool> alive = modalQueue_->alive();
    modalQueue_->resume();
    // The shut-down may have run in the loop of a box shown, and the boxes
    // shown may have ended in the user opening a window again.
    if (!*alive || !heldAdminPackage_ || stopped_ || userHasWindowOpen())
        return;
    const std::unique_ptr<StartServerAdminPayload> start = std::move(heldAdminPackage_);
    if (!hubLoggedIn(static_cast<uint16_t>(start->connectionId))) {
        logDroppedForGoneHub("an administration package", heldAdminSource_);
        return;
    }
    // Its password prompt waited as the queue's boxes do, and is held as
    // they are.
    runServerAdmin(*start, true);
}

void GUIController::dropHeldRequests() {
    modalQueue_->clear();
    if (heldAdminPackage_)
        logUnshown("the administration package", heldAdminSource_);
    heldAdminPackage_.reset();
}

void GUIController::collapseIntoList(const wxString& message, long style, const HubLineSource& from,
                                     bool inLog) {
    // The list keeps only its latest rows; the log keeps them all, but a
    // hub's only a few a minute, and then their count. A message the log
    // holds already (a failure logged where it happened) is not logged again.
    if (!inLog)
        logHubLine(HubLineKind::Message, from, wxLOG_Message, messageListRowText(message));
    if (!collapseNoted_) {
        collapseNoted_ = true;
        addMessageListRow(kCollapsedNotice, kInformationBoxStyle);
    }
    addMessageListRow(message, style);
    boxesBecomeRows_ = listMsgBoxBuilt;
}

// Loads the list window on the first message; false (logged) when the
// layout lacks it.
bool GUIController::buildListMsgBox() {
    if (!wxXmlResource::Get()->LoadDialog(&listMsgBox, frame, mainwindow::kMessageListName)) {
        wxLogError("The message list window cannot be loaded");
        return false;
    }
    auto* list = mainwindow::kMessageRows.in(listMsgBox);
    if (!list || !mainwindow::kMessageListOk.in(listMsgBox)) {
        wxLogError("The message list window lacks its controls");
        return false;
    }
    listMsgBox.SetTitle(PROGRAM_TITLE);
    listMsgBox.Bind(wxEVT_BUTTON, &GUIController::handleListMsgBoxOk, this,
                    mainwindow::kMessageListOk.id());
    // Escape and its close button do what OK does, and so does Return,
    // which the list would otherwise take for the selected row's activation.
    listMsgBox.SetEscapeId(mainwindow::kMessageListOk.id());
    listMsgBox.Bind(wxEVT_CLOSE_WINDOW, &GUIController::handleListMsgBoxClose, this);
    listMsgBox.Bind(wxEVT_CHAR_HOOK, &GUIController::handleListMsgBoxKey, this);
    list->SetBackgroundColour(listMsgBox.GetBackgroundColour());
    list->InsertColumn(0, "Message", wxLIST_FORMAT_LEFT);
    listMsgBox.SetSize(mainwindow::kMessageListSize);
    listMsgBox.Centre(wxBOTH);
    centreWhenShown(&listMsgBox);
    auto* images = new wxImageList(24, 24, true);
    for (const char* name : kListIcons)
        images->Add(resourceBitmap(name));
    list->AssignImageList(images, wxIMAGE_LIST_SMALL);
    listMsgBoxBuilt = true;
    listMsgBoxShowPending = true;
    return true;
}

// Rows that arrived since the last batch stay and show with the next one.
void GUIController::handleListMsgBoxOk(wxCommandEvent&) {
    mainwindow::kMessageRows.in(listMsgBox)->clearShown();
    listMsgBoxCount = 0;
    collapseNoted_ = false;
    listMsgBox.Hide();  // kept for the next burst
    listMsgBoxShowPending = true;
    if (mainwindow::kMessageRows.in(listMsgBox)->waiting() > 0 && !listRowsTimer_->IsRunning())
        listRowsTimer_->StartOnce(static_cast<int>(kListPace.count()));
}

void GUIController::handleListMsgBoxClose(wxCloseEvent&) {
    wxCommandEvent ok;
    handleListMsgBoxOk(ok);
}

void GUIController::handleListMsgBoxKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
        wxCommandEvent ok;
        handleListMsgBoxOk(ok);
        return;
    }
    event.Skip();
}

// The password goes to the hub only when the user typed one; with the box
// ticked the save request is posted before it.
void GUIController::handleRequestDevicePassword(wxThreadEvent& event) {
    RequestDevicePasswordPayload request;
    if (!readPayload(event, &request))
        return;
    // One prompt per device: a request for a device already asked for, whose
    // prompt is open or waits, is the same question.
    // The device is taken off the list when the queued prompt is done with,
    // shown or dropped unshown.
    const auto asking = passwordPrompts_;
    const std::pair<uint32_t, uint16_t> key{request.address, request.connectionId};
    if (!asking->insert(key).second)
        return;
    const std::shared_ptr<void> asked(nullptr, [asking, key](void*) { asking->erase(key); });
    wxWindow* parent = frame;
    const wxString device = cutText(deviceDescription(request.address, request.connectionId));
    // Its hub as the log names it, taken while the hub is there to tell.
    const HubLineSource hub = hubLineSource(request.connectionId);
    const wxString prompt =
        wxString::Format("the password prompt for %s",
                         device.empty() ? wxString::Format("device %u", request.address)
                                        : "\"" + replaceControlCharacters(device) + "\"");
    // Shown only while this controller lives (ModalQueue.h).
    const std::shared_ptr<const bool> alive = modalQueue_->alive();
    const auto show = [this, alive, request, parent, device, hub, prompt, asked] {
        if (!hubLoggedIn(request.connectionId)) {
            logDroppedForGoneHub(prompt, hub);
            return;
        }
        // The prompt on screen is closed when its hub goes
        // (closePromptOfGoneHub).
        SaveablePasswordDialog dialog(parent, getLanguageString("ENTER_PASSWORD"), device,
                                      [this, alive, request](wxDialog* open) {
                                          if (!*alive)
                                              return;
                                          openPrompt_ = open;
                                          openPromptConnection_ = request.connectionId;
                                          if (open)
                                              openPromptHubGone_ = false;
                                      });
        AddressConnIdStringPayload answer;
        answer.address = request.address;
        answer.connectionId = request.connectionId;
        answer.string = dialog.getPassword();
        // The shut-down has deleted this controller.
        if (!*alive)
            return;
        // The hub went while the prompt was open, or as the user confirmed
        // it: nothing goes to it, and the user, who typed for it, is told.
        const bool closedForGoneHub = openPromptHubGone_;
        openPromptHubGone_ = false;
        if ((closedForGoneHub || !answer.string.empty()) && !hubLoggedIn(request.connectionId)) {
            const wxString text = wxString::Format(
                "The hub %s is gone: %s was closed, and no password was sent.", hub.hub, prompt);
            logHubRequestLine(text);
            MessageBoxEvent box(cutText(text, kBoxTextLimit), kWarningBoxStyle, hub);
            box.inLog = true;
            postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, box);
            return;
        }
        // Nothing typed: the user cancelled, or the shut-down ended the
        // prompt.
        if (answer.string.empty())
            return;
        if (dialog.isSaveChecked())
            postMessage(EVT_PRESAVE_DEVICE_PASSWORD, answer);
        postMessage(EVT_SEND_DEVICE_PASSWORD, answer);
    };
    // A prompt still waiting when the window ends is written to the log.
    const auto unshown = [prompt, hub] { logUnshown(prompt, hub); };
    if (!modalQueue_->run(show, ModalQueue::kCapacity, ModalQueue::Origin::Hub, unshown))
        collapseIntoList(kPasswordRequestDropped, kWarningBoxStyle);
}

void GUIController::closePromptOfGoneHub() {
    if (!openPrompt_ || !openPrompt_->IsModal() || hubLoggedIn(openPromptConnection_))
        return;
    openPromptHubGone_ = true;
    // Only the innermost modal loop can be left; a dialog over the prompt
    // (a question of the core's) closes first, and this is asked again.
    if (modals_->isInnermost(openPrompt_))
        openPrompt_->EndModal(wxID_CANCEL);
}

// The hub's administration run happens inside the controller's constructor
// (password prompt, then the hub's dialog, modally). It does not wait in the
// modal queue: the boxes its script asks for must show while it is open.
// Nothing of the window is touched after it returns.
void GUIController::handleStartServerAdmin(wxThreadEvent& event) {
    StartServerAdminPayload start;
    if (!readPayload(event, &start))
        return;
    if (start.size() > static_cast<uint32_t>(INT32_MAX)) {
        wxLogError("The administration package of %s is too large",
                   replaceControlCharacters(start.hubName));
        return;
    }
    // A hub never takes the keyboard from the user: the package's password
    // prompt waits while the user has a window of their own open. A package
    // that comes while a run is open goes on to the run, which ignores it.
    if (!admin_gate::runOpen() && userHasWindowOpen()) {
        const HubLineSource from = hubLineSource(static_cast<uint16_t>(start.connectionId));
        if (heldAdminPackage_) {
            logHubLine(HubLineKind::AdminPackage, from, wxLOG_Error,
                       wxString::Format("Another administration package waits for the user's "
                                        "window to close; the package of %s is ignored",
                                        replaceControlCharacters(start.hubName)));
            return;
        }
        heldAdminPackage_ = std::make_unique<StartServerAdminPayload>(start);
        heldAdminSource_ = from;
        return;
    }
    runServerAdmin(start, false);
}

// The package's password prompt is a hub's dialog: held as the queue's are
// (HeldDialogKeys.h); a package refused unopened opens none.
void GUIController::runServerAdmin(const StartServerAdminPayload& start, bool waited) {
    const std::shared_ptr<const bool> alive = modalQueue_->alive();
    heldKeys_->nextIsHubs(waited);
    {
        ServerAdminController admin(frame, start.data(), static_cast<int>(start.size()),
                                    start.connectionId, start.hubName);
    }
    // The shut-down may have run in the loop of the run's dialog.
    if (*alive)
        heldKeys_->hubsDone();
}

// One latency window at most; a second request while it is open does nothing.
void GUIController::handleShowLatencyGraph(wxThreadEvent&) {
    if (statisticsViewer)
        return;
    const int period = readSetting(application, config::kKeepAlivePeriod);
    statisticsViewer = new StatisticsViewer(frame, period);
    statisticsViewer->Bind(wxEVT_CLOSE_WINDOW, &GUIController::handleStatisticsViewerClose, this);
    statisticsViewer->Bind(wxEVT_ACTIVATE, &GUIController::handleUserWindowActivate, this);
    statisticsViewer->Show();
}

void GUIController::handleStatisticsViewerClose(wxCloseEvent&) {
    statisticsViewer->Unbind(wxEVT_CLOSE_WINDOW, &GUIController::handleStatisticsViewerClose, this);
    statisticsViewer->Unbind(wxEVT_ACTIVATE, &GUIController::handleUserWindowActivate, this);
    statisticsViewer->Destroy();
    statisticsViewer = nullptr;
    CallAfter(&GUIController::resumeHeldRequests);
}

void GUIController::handleShowAbout(wxThreadEvent&) {
    wxWindow* parent = frame;
    modalQueue_->run([parent] { AboutController about(parent); });
}

// Ended hubs leave the tree and every hub finder reports its hubs again; the
// message goes on.
void GUIController::handleRefresh(wxThreadEvent& event) {
    removeEndedHubs();
    postMessage(EVT_LOOKUP_STATE_CONTROL, LookupStateControlEvent("", LOOKUP_REFRESH));
    event.Skip();
}
