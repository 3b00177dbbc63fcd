/*
 * Drives the main window. The constructor loads the layout, the frame, its tree, the info panel
 * labels, the status bar and the three context menus; if any required part is missing it leaves
 * `frame` null, and every later entry point then does nothing. `start` asks for a client ID when
 * none is stored, then shows the frame. `stop` runs once: it ends the open dialogs, undoes the bus
 * and window bindings, and detaches the children held by value before it destroys the frame.
 * Window bindings go through `bindOn`, which records an undo closure for each one in
 * `windowUnbinders_`.
 */
#include "gui/GUIController.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <string>

#include "core/Application.h"
#include "core/ConfigKeys.h"
#include "core/Language.h"
#include "core/Product.h"
#include "core/payloads/EmptyPayload.h"
#include "core/records/AppExitRequestPayload.h"
#include "core/records/StartServerAdminPayload.h"
#include "gui/AskYesNo.h"
#include "gui/CustomLogViewerController.h"
#include "gui/HeldDialogKeys.h"
#include "gui/HubCredentialsDialogController.h"
#include "gui/MainWindowLayout.h"
#include "gui/MainWindowView.h"
#include "gui/ModalDialogTracker.h"
#include "gui/ModalQueue.h"
#include "gui/OpenMenuTracker.h"
#include "gui/ResourceIcon.h"
#include "gui/RmuiTaskbarIcon.h"
#include "gui/SortedTreeCtrl.h"
#include "gui/StatisticsViewer.h"
#include "gui/UserInterfaceResource.h"

namespace {

// Used here only to name the layout in error messages.
const char* const kLayoutName = kUserInterfaceFile;
const wxString kWindowTitle = wxString::FromUTF8("Varnexa\xC2\xAE Manager");

// Binds one window event on `window` and remembers how to undo it.
template <class EventTag, class Handler, class Receiver>
void bindOn(wxWindow* window, const EventTag& type, Handler handler, Receiver* receiver, int id,
            std::vector<std::function<void()>>& unbinders) {
    // The handler, receiver and id captured for the unbind must match the bind exactly; otherwise
    // `Unbind` finds nothing to remove.
    window->Bind(type, handler, receiver, id);
    unbinders.push_back(
        [window, type, handler, receiver, id] { window->Unbind(type, handler, receiver, id); });
}

// Whether any part of the rectangle lies on a display. The toolkit's lookup
// of a window's display answers the nearest one on GTK, never none.
bool onAnyDisplay(const wxRect& rect) {
    // Each display's geometry is tested in turn. For example, a frame rectangle at x = 5000 on a
    // single 1920-pixel-wide display meets none of them, so the result is false and the caller
    // centres the frame.
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        if (wxDisplay(i).GetGeometry().Intersects(rect))
            return true;
    }
    // With no display reported at all, the answer is false as well.
    return false;
}

}  // namespace

// The trackers exist before any layout is loaded, so a failed load still leaves a controller that
// `stop` and the destructor can run through.
GUIController::GUIController(const wxString& logTarget, Application* application, bool adminMode)
    : Controller(logTarget, application, adminMode),
      modals_(std::make_unique<ModalDialogTracker>()),
      menus_(std::make_unique<OpenMenuTracker>(
          [this] { CallAfter(&GUIController::resumeHeldRequests); })),
      heldKeys_(std::make_unique<HeldDialogKeys>()),
      modalQueue_(std::make_unique<ModalQueue>([this] { return userHasWindowOpen(); },
                                               [this](ModalQueue::HubShows shows) {
                                                   // `Done` finishes the held hub keys; otherwise the
                                                   // next held dialog is marked as the hubs', with
                                                   // `Waited` passing true and any other value passing
                                                   // false.
                                                   if (shows == ModalQueue::HubShows::Done)
                                                       heldKeys_->hubsDone();
                                                   else
                                                       heldKeys_->nextIsHubs(
                                                           shows == ModalQueue::HubShows::Waited);
                                               })),
      listRowsTimer_(std::make_unique<wxTimer>(this)) {
    // Queued: a dialog or menu tells its closing from inside the toolkit.
    modals_->whenEachCloses([this] { CallAfter(&GUIController::resumeHeldRequests); });
    // The timer is owned by this handler, so its ticks arrive here and are matched by the timer's
    // own id.
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { showMessageListRows(); }, listRowsTimer_->GetId());
    // On this or any later load failure the constructor returns early with `frame` null, and
    // `start` then returns at once.
    if (!loadUserInterface())
        return;
    // No parent: the frame is a top-level window.
    frame = wxXmlResource::Get()->LoadFrame(nullptr, mainwindow::kFrameName);
    if (!frame) {
        wxLogError("The main window cannot be loaded from %s", kLayoutName);
        return;
    }
    // `shownByPrompt` becomes true only when `askClientId` has to show the frame, and `start`
    // reads it to keep such a frame from being iconized.
    startMinimized = application->startMinimized;
    shownByPrompt = false;
    // With no running `wxApp` the cast yields null, and no top window is set.
    // `SetExitOnFrameDelete` lets the destruction of this frame end the main loop.
    if (auto* app = wxDynamicCast(wxTheApp, wxApp)) {
        app->SetTopWindow(frame);
        app->SetExitOnFrameDelete(true);
    }

    tree = mainwindow::kTree.in(*frame);
    // Starts from the tree's presence; every pane row below must then supply both its label and
    // its value for the window to count as complete.
    bool complete = tree != nullptr;
    for (int i = 0; i < PANE_ROWS; ++i) {
        paneTextL[i] =
            wxDynamicCast(frame->FindWindow(XRCID(mainwindow::paneLabelName(i))), wxStaticText);
        paneTextR[i] =
            wxDynamicCast(frame->FindWindow(XRCID(mainwindow::paneValueName(i))), wxStaticText);
        complete = complete && paneTextL[i] && paneTextR[i];
    }
    statusBar = frame->GetStatusBar();
    // A partial window is destroyed rather than kept, so no handler can later reach a null pane or
    // status bar.
    if (!complete || !statusBar) {
        wxLogError("The main window of %s lacks its tree, info panel or status bar", kLayoutName);
        frame->Destroy();
        frame = nullptr;
        return;
    }

    if (wxMenuBar* bar = frame->GetMenuBar()) {
        // In service mode the latency graph item is removed from whichever bar menu holds it.
        // `FindItem` reports that menu through `holder`.
        if (application->serviceMode) {
            wxMenu* holder = nullptr;
            if (bar->FindItem(mainwindow::kLatencyGraphItem.id(), &holder) && holder)
                holder->Destroy(mainwindow::kLatencyGraphItem.id());
        }
        // The check mark is set from the stored setting, and only when the layout made the item
        // checkable.
        if (wxMenuItem* onTop = bar->FindItem(mainwindow::kAlwaysOnTopItem.id());
            onTop && onTop->IsCheckable())
            onTop->Check(readSetting(application, config::kAlwaysOnTop));
    }

    // Any of these menus may come back null if the layout lacks it. Only the server and device
    // menus are pruned.
    serverMenu.reset(wxXmlResource::Get()->LoadMenu(mainwindow::kServerMenuName));
    deviceMenu.reset(wxXmlResource::Get()->LoadMenu(mainwindow::kDeviceMenuName));
    groupMenu.reset(wxXmlResource::Get()->LoadMenu(mainwindow::kGroupMenuName));
    if (serverMenu)
        pruneMenu(serverMenu.get(), mainwindow::kServerMenuName);
    if (deviceMenu)
        pruneMenu(deviceMenu.get(), mainwindow::kDeviceMenuName);

    // Set explicitly because the early returns above skip this point.
    imageList = nullptr;
    statisticsViewer = nullptr;
    listMsgBoxCount = 0;

    // Bus handlers are bound before the viewer is made. The viewer binds its own four bus handlers
    // in its constructor.
    bindEvents();
    buildImageList();
    initializeMainFrame(getResourceIcon("usb.png"));
    logViewer = std::make_unique<CustomLogViewerController>(frame, application);
    // The activate hook is bound only when the viewer's dialog actually loaded, and `stop` unbinds
    // it on the same condition.
    if (logViewer->isLoaded())
        logViewer->dialog.Bind(wxEVT_ACTIVATE, &GUIController::handleUserWindowActivate, this);
    // May be null where the platform has no tray, so every use is checked first.
    taskbarIcon = RmuiTaskbarIcon::createIfAvailable();
    addTreeRoot();
    bindWindowEvents();
    statusBar->SetStatusText(getLanguageString("WORKING_STATUS"), 0);
    statusBar->SetStatusText(getLanguageString("NO_HUBS_STATUS"), 1);
    // Clears any exit state left from before, so the new window starts out as running.
    application->setExiting(false);
}

// `stop` comes first. It removed the viewer's dialog from the frame's children, so the dialog is
// destroyed here with its owner and not by the frame.
GUIController::~GUIController() {
    stop();
    logViewer.reset();
    taskbarIcon.reset();
    // listMsgBox goes with the members; stop took it out of the frame.
}

// The built-in layout, with the language keys replaced; loaded once, since
// the language is chosen at start and does not change.
bool GUIController::loadUserInterface() {
    return loadUserInterfaceResource();
}

void GUIController::initializeMainFrame(const wxIcon& icon) {
    frame->SetIcon(icon);
    // An unset width or height falls back to the minimum size.
    const long width = application->configReadLong(config::kMainFrameWidth, mainwindow::kMinWidth);
    const long height =
        application->configReadLong(config::kMainFrameHeight, mainwindow::kMinHeight);
    frame->SetMinSize(wxSize(mainwindow::kMinWidth, mainwindow::kMinHeight));
    // Set after the minimum, so a stored size below the minimum is raised to it.
    frame->SetClientSize(static_cast<int>(width), static_cast<int>(height));
    frame->SetTitle(application->serviceMode ? kWindowTitle + " - SERVICE MODE" : kWindowTitle);

    // `-1` means unset, checked per axis. With x = 100 and y = -1, only the horizontal position
    // moves, to 100, and the frame keeps its current vertical position.
    const long x = readSetting(application, config::kMainFrameX);
    const long y = readSetting(application, config::kMainFrameY);
    if (x == -1 && y == -1) {
        frame->Centre(wxBOTH);
    } else {
        wxPoint position = frame->GetPosition();
        if (x != -1)
            position.x = static_cast<int>(x);
        if (y != -1)
            position.y = static_cast<int>(y);
        frame->Move(position);
        // A stored position that now lies on no display, such as one left from a monitor since
        // unplugged, is replaced by centring.
        if (!onAnyDisplay(frame->GetRect())) {
            wxLogMessage("Window off display, centering.");
            frame->Centre(wxBOTH);
        }
    }
    // The always-on-top style is added to the frame's existing style flags.
    if (readSetting(application, config::kAlwaysOnTop))
        frame->SetWindowStyleFlag(frame->GetWindowStyleFlag() | wxSTAY_ON_TOP);
}

// Returns true at once when a client ID is stored. Otherwise the prompt repeats on every empty
// entry until it gets a non-empty one (stored, then a refresh is posted) or is cancelled (false).
bool GUIController::askClientId() {
    if (!readSetting(application, config::kClientId).empty())
        return true;
    // The frame is shown so the prompt has a visible owner on the screen; `shownByPrompt` records
    // that for `start`.
    frame->Show();
    shownByPrompt = true;
    const bool service = application->serviceMode;
    const wxString caption =
        service ? wxString(PROGRAM_TITLE) + " - SERVICE MODE" : wxString(PROGRAM_TITLE);
    const wxString message = wxString::Format("Enter a unique Client ID for %s on this computer",
                                              service ? "the Varnexa service" : "this user");
    wxTextEntryDialog prompt(nullptr, message, caption, wxString(), wxOK | wxCANCEL | wxCENTRE);
    // The length limit is enforced while the user types, not checked after entry.
    prompt.SetMaxLength(config::kClientIdMaxLength);
    for (;;) {
        if (prompt.ShowModal() != wxID_OK)
            return false;
        const wxString id = prompt.GetValue();
        if (id.empty())
            continue;
        application->configWriteString(config::kClientId.key, id);
        postMessage(EVT_REFRESH, EmptyPayload());
        return true;
    }
}

void GUIController::start() {
    if (!frame)
        return;
    // A cancelled prompt ends the program, since it cannot run without a client ID.
    if (!askClientId()) {
        postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(true));
        return;
    }
    // A frame the prompt has shown stays shown.
    const bool iconized =
        !shownByPrompt && (startMinimized || readSetting(application, config::kAutoMinimize));
    frame->Show();
    if (iconized) {
        frame->Iconize(true);
    } else {
        // `Maximize(false)` restores the normal size rather than maximizing.
        frame->Maximize(false);
    }
    // The keyboard starts in the tree on its first item, as in a file
    // manager's list: without a current item the tree takes no key at all.
    const wxTreeItemId first = tree->GetRootItem();
    // An existing focused item is kept; only a tree without one is given the root item.
    if (first.IsOk() && !tree->GetFocusedItem().IsOk())
        tree->makeCurrent(first);
    tree->SetFocus();
}

void GUIController::stop() {
    // Makes a second call, such as the destructor's after an explicit stop, do nothing.
    if (stopped_)
        return;
    stopped_ = true;
    listRowsTimer_->Stop();
    // What waits is written to the log.
    dropHeldRequests();
    // Dialogs still open are ended before the bindings go, so none of them calls back into a
    // half-stopped controller.
    modals_->endAll();
    unbindEvents();
    unbindWindowEvents();
    // The latency window goes with the frame, after this object.
    if (statisticsViewer)
        statisticsViewer->Unbind(wxEVT_ACTIVATE, &GUIController::handleUserWindowActivate, this);
    // `RemoveChild` keeps the frame's destruction from deleting the objects held by value.
    if (frame) {
        // The message list is held by value: the frame must not delete it.
        if (listMsgBoxBuilt)
            frame->RemoveChild(&listMsgBox);
        if (logViewer && logViewer->isLoaded())
            frame->RemoveChild(&logViewer->dialog);
        frame->Destroy();
        frame = nullptr;
        // These controls die with the frame; nulling them keeps later checks from reaching freed
        // windows.
        tree = nullptr;
        statusBar = nullptr;
        paneTextL.fill(nullptr);
        paneTextR.fill(nullptr);
    }
    // No record reaches the system messages window during the shut-down.
    if (logViewer) {
        logViewer->unbindEvents();
        if (logViewer->isLoaded())
            logViewer->dialog.Unbind(wxEVT_ACTIVATE, &GUIController::handleUserWindowActivate,
                                     this);
    }
}

MainWindowView GUIController::view() {
    return MainWindowView(*this);
}

// Returns true when no dialog is open. Otherwise it ends them all, arranges for `resume` to run
// once none is left open, and returns false; the caller must then wait for `resume` instead of
// stopping at once.
bool GUIController::readyToStop(const std::function<void()>& resume) {
    if (modals_->openCount() == 0)
        return true;
    // What waits is dropped (and said) before the open dialogs end: none of
    // it may take their place.
    modalQueue_->clear();
    modals_->endAll();
    modals_->whenNoneOpen(resume);
    return false;
}

// The yes/no answer is mapped onto `wxYES` or `wxNO`; the `style` passed in goes on to `askYesNo`.
int GUIController::askQuestion(const wxString& text, long style) {
    return askYesNo(text, style, nullptr) ? wxYES : wxNO;
}

// The pass phrase is the user's: it goes to the caller and nowhere else.
bool GUIController::askPassword(const wxString& prompt, wxString* answer) {
    wxPasswordEntryDialog dialog(nullptr, prompt, PROGRAM_TITLE, wxString(),
                                 wxOK | wxCANCEL | wxCENTRE);
    // On cancel, `*answer` is left as it was.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *answer = dialog.GetValue();
    return true;
}

void GUIController::bindEvents() {
    // `unbindEvents` removes all of these bindings at once.
    bindings_.bind(EVT_CONNECTION_CHANGED, &GUIController::handleConnectionChanged, this);
    bindings_.bind(EVT_DEVICE_CHANGED, &GUIController::handleDeviceChanged, this);
    bindings_.bind(EVT_GROUP_CHANGED, &GUIController::handleGroupChanged, this);
    bindings_.bind(EVT_GROUP_BIND_ACK, &GUIController::handleGroupBindAck, this);
    bindings_.bind(EVT_SHOW_ABOUT, &GUIController::handleShowAbout, this);
    bindings_.bind(EVT_SHOW_MAIN_WINDOW, &GUIController::handleShowMainWindow, this);
    bindings_.bind(EVT_UPDATE_ROOT_LABEL, &GUIController::handleUpdateRootLabel, this);
    bindings_.bind(EVT_HIDE_MAIN_WINDOW, &GUIController::handleHideMainWindow, this);
    bindings_.bind(EVT_DISPLAY_SINGLE_MESSAGE_BOX, &GUIController::handleDisplaySingleMessageBox,
                   this);
    bindings_.bind(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX,
                   &GUIController::handleDisplayCoalescableMessageBox, this);
    bindings_.bind(EVT_START_SERVER_ADMIN, &GUIController::handleStartServerAdmin, this);
    bindings_.bind(EVT_REQUEST_DEVICE_PASSWORD, &GUIController::handleRequestDevicePassword, this);
    bindings_.bind(EVT_SHOW_LATENCY_GRAPH, &GUIController::handleShowLatencyGraph, this);
    bindings_.bind(EVT_REFRESH, &GUIController::handleRefresh, this);
}

void GUIController::unbindEvents() {
    bindings_.unbindAll();
}

// Tree events and menu commands (of the menu bar and of the context menus)
// reach the frame by propagation; each is bound there by its resource id.
void GUIController::bindWindowEvents() {
    auto& undo = windowUnbinders_;
    const int frameId = frame->GetId();
    bindOn(frame, wxEVT_SIZE, &GUIController::handleFrameSize, this, frameId, undo);
    bindOn(frame, wxEVT_MOVE, &GUIController::handleFrameMove, this, frameId, undo);
    bindOn(frame, wxEVT_CLOSE_WINDOW, &GUIController::handleFrameClose, this, frameId, undo);
    const int treeId = mainwindow::kTree.id();
    // The item-menu event comes from a right click and from the keyboard's
    // menu key alike; Shift+F10 is turned into one below.
    bindOn(frame, wxEVT_TREE_ITEM_MENU, &GUIController::handleTreeItemRightClick, this, treeId,
           undo);
    bindOn(frame, wxEVT_TREE_KEY_DOWN, &GUIController::handleTreeKeyDown, this, treeId, undo);
    bindOn(frame, wxEVT_TREE_ITEM_COLLAPSED, &GUIController::handleTreeItemCollapsed, this, treeId,
           undo);
    bindOn(frame, wxEVT_TREE_ITEM_ACTIVATED, &GUIController::handleTreeItemActivated, this, treeId,
           undo);
    bindOn(frame, wxEVT_TREE_SEL_CHANGED, &GUIController::handleTreeSelectionChanged, this, treeId,
           undo);
    // Holds a reference to a layout item defined elsewhere, so the table copies no item and keeps
    // no id of its own.
    struct MenuBinding {
        const LayoutMenuItem& item;
        void (GUIController::*handler)(wxCommandEvent&);
    };
    using namespace mainwindow;
    // Built once, on the first call; each row's id is read when it is bound.
    static const MenuBinding menus[] = {
        {kKnownHubsItem, &GUIController::handleKnownHubsMenuitemClick},
        {kHiddenHubsItem, &GUIController::handleHiddenHubsMenuitemClick},
        {kAlwaysOnTopItem, &GUIController::handleAlwaysOnTopMenuitemClick},
        {kUseItem, &GUIController::handleShareMenuitemClick},
        {kSystemMessagesItem, &GUIController::handleSystemMessagesMenuitemClick},
        {kAboutItem, &GUIController::handleAboutMenuitemClick},
        {kExitItem, &GUIController::handleExitMenuitemClick},
        {kConnectWebUiItem, &GUIController::handleClickConnectWebUi},
        {kHideHubItem, &GUIController::handleHideHubMenuitemClick},
        {kRenameHubItem, &GUIController::handleRenameServerMenuitemClick},
        {kDeviceNameItem, &GUIController::handleDeviceNicknameMenuitemClick},
        {kLatencyGraphItem, &GUIController::handleLatencyGraphMenuitemClick},
        {kPreferencesItem, &GUIController::handlePreferencesMenuitemClick},
        {kRefreshItem, &GUIController::handleRefreshMenuitemClick},
        {kHubCredentialsItem, &GUIController::handleHubCredentialsMenuitemClick},
        {kAutoConnectItem, &GUIController::handleAutoConnectGroupMenuitemClick},
        {kConnectOnceItem, &GUIController::handleConnectOnceGroupMenuitemClick},
        {kRenameGroupItem, &GUIController::handleRenameGroupMenuitemClick},
        {kOnlineManualItem, &GUIController::handleOnlineManualMenuitemClick},
    };
    for (const MenuBinding& menu : menus)
        bindOn(frame, wxEVT_MENU, menu.handler, this, menu.item.id(), undo);
}

void GUIController::unbindWindowEvents() {
    for (auto& unbind : windowUnbinders_)
        unbind();
    windowUnbinders_.clear();
}

// --- Frame ---

// The close button never ends the program: the frame goes to the tray.
void GUIController::handleFrameClose(wxCloseEvent& event) {
    // Where the close cannot be vetoed the frame is still iconized, but the close then goes ahead.
    if (event.CanVeto())
        event.Veto();
    frame->Show();
    frame->Iconize(true);
    // The tray animation points the user to where the window went.
    if (taskbarIcon)
        taskbarIcon->startAnimation();
}

// Position and size reach the file with the next flushing write or at exit.
void GUIController::handleFrameMove(wxMoveEvent& event) {
    const wxPoint position = frame->GetPosition();
    // Passing `false` skips the flush, so a drag that produces many move events does not write the
    // file each time.
    application->configWriteInt(config::kMainFrameX.key, position.x, false);
    application->configWriteInt(config::kMainFrameY.key, position.y, false);
    event.Skip();
}

void GUIController::handleFrameSize(wxSizeEvent& event) {
    const wxSize size = frame->GetClientSize();
    // The layout is redone for the new size before the size is stored.
    frame->Layout();
    application->configWriteInt(config::kMainFrameWidth, size.GetWidth(), false);
    application->configWriteInt(config::kMainFrameHeight, size.GetHeight(), false);
    // Skipped so the default size handling still runs.
    event.Skip();
}

void GUIController::handleShowMainWindow(wxThreadEvent&) {
    // After `stop` or a failed load there is no frame to show.
    if (!frame)
        return;
    frame->Show();
    frame->Iconize(false);
    frame->Raise();
    frame->SetFocus();
}

void GUIController::handleHideMainWindow(wxThreadEvent&) {
    if (frame)
        frame->Hide();
}

// Runs the whole dialog; nothing of this object is touched once it returns
// (the shut-down may have run in the dialog's loop).
void GUIController::handleHubCredentialsMenuitemClick(wxCommandEvent&) {
    // Constructing the object runs the dialog to its end, and the object is destroyed as the scope
    // closes.
    HubCredentialsDialogController credentials(frame, application);
}
