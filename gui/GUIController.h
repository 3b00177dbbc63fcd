#pragma once
// The window variant's controller: the main frame with the tree of hubs,
// groups and devices, the info panel beside it, the status bar, the context
// menus, the message boxes and the prompts. Everything here runs on the main
// thread; the records reach it as copies on the message bus.
//
// The handlers are split over files by what they do; the tag after a
// handler below names its file:
//   frame     GUIController.cpp          construction, frame, client id, start
//                                        and stop, hub credentials
//   tree      GUIControllerTree.cpp      the tree: records, labels, sorting,
//                                        use toggles
//   panel     GUIControllerPanel.cpp     the info panel right of the tree
//   menus     GUIControllerMenus.cpp     context menus and menu commands
//   prompts   GUIControllerPrompts.cpp   local name prompts
//   messages  GUIControllerMessages.cpp  message boxes, device password,
//                                        refresh, admin, latency window, About
// The texts and decisions that need no window (labels, images, state texts,
// panel rows, the use toggles) are free functions in TreeTexts, InfoPanelRows
// and UseToggle, testable without a display.
//
// Shut-down while a modal dialog is open: LocalApplication asks readyToStop
// first; the controller then ends every open modal dialog, opens no new one,
// and has the shut-down resumed from the main loop once the last dialog has
// returned, so that stop and delete never run under a handler of this object.

#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/treebase.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/Bus.h"
#include "core/Controller.h"
#include "core/HubLineSource.h"
#include "gui/StaysClosedDialog.h"

class CustomLogViewerController;
class HeldDialogKeys;
class ModalDialogTracker;
class ModalQueue;
class OpenMenuTracker;
class RmuiTaskbarIcon;
class StartServerAdminPayload;
class SortedTreeCtrl;
class StatisticsViewer;
class TreeItemData;
class wxActivateEvent;
class wxCloseEvent;
class wxColour;
class wxCommandEvent;
class wxFrame;
class wxIcon;
class wxImageList;
class wxKeyEvent;
class wxMenu;
class wxMoveEvent;
class wxSizeEvent;
class wxStaticText;
class wxStatusBar;
class wxTimer;
class wxTreeEvent;

class DeviceEvent;
class MainWindowView;

class GUIController : public Controller {
public:
    // Rows of the info panel.
    static constexpr int PANE_ROWS = 15;

    // Loads the user interface and builds the frame (not shown yet), its
    // tree, menus and tray icon, and binds the bus and window handlers.
    GUIController(const wxString& logTarget, Application* application, bool adminMode);
    // Deletes the system-messages window and the tray icon and destroys the
    // message list window. The frame is destroyed by stop.
    ~GUIController() override;
    GUIController(const GUIController&) = delete;
    GUIController& operator=(const GUIController&) = delete;

    // False when the layout or the frame could not be loaded; such a
    // controller must not be started.
    bool hasFrame() const { return frame != nullptr; }

    // Asks for a client id when none is set (cancel asks the application to
    // exit), then shows the frame, iconized when so configured.
    void start() override;
    // Unbinds the bus handlers and destroys the frame (at the next idle time).
    void stop() override;
    // Ends open modal dialogs first; see the file comment.
    bool readyToStop(const std::function<void()>& resume) override;

    // The core's questions and password requests, as modal boxes.
    int askQuestion(const wxString& text, long style) override;
    bool askPassword(const wxString& prompt, wxString* answer) override;
    // A box the caller waits on, shown as the bus's boxes are (messages).
    void showMessage(const MessageBoxEvent& box) override;

    // What tests may read of the window (MainWindowView.h).
    MainWindowView view();

    // --- Tree lookups (each a walk in child order; an invalid id when none) ---
    wxTreeItemId findConnectionItem(uint16_t connectionId) const;
    wxTreeItemId findGroupItem(uint16_t connectionId, uint8_t group) const;
    wxTreeItemId findDeviceItem(uint32_t address, uint16_t connectionId) const;
    // Root children whose hub is active (state 1).
    int countActiveHubs() const;
    // "device (hub)" as the tree names them; empty when the tree has no such
    // device.
    wxString deviceDescription(uint32_t address, uint16_t connectionId) const;
    // The record of an item, or null (no item, no record).
    TreeItemData* itemData(const wxTreeItemId& item) const;
    // The tree's focused item: the one last clicked or activated.
    wxTreeItemId focusedItem() const;
    // Whether the connection is logged in to its hub as the tree shows it:
    // one that has ended, or that the tree no longer shows, is of a hub that
    // is gone (a hub connected again has a new connection).
    bool hubLoggedIn(uint16_t connectionId) const;
    // The connection's hub as the log names it, from its item's record.
    HubLineSource hubLineSource(uint16_t connectionId) const;

    // --- Texts of the tree (Part-named forms of the TreeTexts functions) ---
    static wxString deviceLabel(const DeviceEvent& device);
    static int deviceImage(const DeviceEvent& device);
    static wxString hubStateText(int state, bool secure, bool error, int serverError,
                                 int clientError);

    // --- Info panel ---
    void updateInfoPanel();
    // updateInfoPanel once the messages queued now are handled: a burst of
    // records redraws the panel once, not once a record.
    void scheduleInfoPanelUpdate();
    void clearInfoPanel();
    void setPaneRow(int row, const wxString& label, const wxString& value);
    void setPaneValueColour(int row, const wxColour& colour);
    // Hub state text -> number of hub items in that state, in text order.
    std::map<wxString, int> countHubStates() const;

    // --- Use toggles: act on the focused item, post a request, change nothing ---
    void toggleDeviceUse();
    void toggleGroupUse();

    // --- Menus ---
    // Removes the items the settings hide; `title` is the menu's resource name.
    void pruneMenu(wxMenu* menu, const wxString& title);
    // Prepares the menu of the item's kind (labels, enabled states); null when
    // the item has none. Split from the popup so tests can look at it.
    wxMenu* prepareContextMenu(const wxTreeItemId& item);
    // Selects the item, prepares its menu and pops it up over the tree, at
    // `where` in the tree's coordinates (the mouse when not given).
    void showContextMenu(const wxTreeItemId& item, const wxPoint& where = wxDefaultPosition);

private:
    friend class MainWindowView;

    // --- Parts of the window (main thread only; MainWindowView reads them) ---
    std::unique_ptr<RmuiTaskbarIcon> taskbarIcon;      // none where the desktop has no tray
    wxFrame* frame = nullptr;                          // "mainFrame", owned by the toolkit
    SortedTreeCtrl* tree = nullptr;                    // "treeCtrl", child of the frame
    std::array<wxStaticText*, PANE_ROWS> paneTextL{};  // "paneTextL0".."paneTextL14"
    std::array<wxStaticText*, PANE_ROWS> paneTextR{};  // "paneTextR0".."paneTextR14"
    wxStatusBar* statusBar = nullptr;                  // "statusBar", two fields
    bool startMinimized = false;                       // copy of Application::startMinimized (-g)
    bool shownByPrompt = false;                        // the client-id prompt has shown the frame
    std::unique_ptr<wxMenu> serverMenu;                // "ServerMenu", pruned
    std::unique_ptr<wxMenu> deviceMenu;                // "DeviceMenu", pruned
    std::unique_ptr<wxMenu> groupMenu;                 // "GroupMenu"
    // The system-messages window; owned, made hidden by the constructor.
    std::unique_ptr<CustomLogViewerController> logViewer;
    wxImageList* imageList = nullptr;  // the tree's 19 images, owned by the tree
    StaysClosedDialog listMsgBox;      // "ListMsgBox", loaded with the first message
    bool listMsgBoxBuilt = false;      // per controller: each one loads its own
    bool listMsgBoxShowPending = false;
    int listMsgBoxCount = 0;                       // rows in the message list
    StatisticsViewer* statisticsViewer = nullptr;  // the one open latency window

    // --- Construction (GUIController.cpp) ---
    bool loadUserInterface();
    void initializeMainFrame(const wxIcon& icon);
    bool askClientId();
    void bindEvents();
    void unbindEvents();
    void bindWindowEvents();
    void unbindWindowEvents();
    void buildImageList();  // tree
    void addTreeRoot();     // tree

    // --- Bus handlers, in binding order ---
    void handleConnectionChanged(wxThreadEvent& event);             // tree
    void handleDeviceChanged(wxThreadEvent& event);                 // tree
    void handleGroupChanged(wxThreadEvent& event);                  // tree
    void handleGroupBindAck(wxThreadEvent& event);                  // tree
    void handleShowAbout(wxThreadEvent& event);                     // messages
    void handleShowMainWindow(wxThreadEvent& event);                // frame
    void handleUpdateRootLabel(wxThreadEvent& event);               // tree
    void handleHideMainWindow(wxThreadEvent& event);                // frame
    void handleDisplaySingleMessageBox(wxThreadEvent& event);       // messages
    void handleDisplayCoalescableMessageBox(wxThreadEvent& event);  // messages
    void handleStartServerAdmin(wxThreadEvent& event);              // messages
    void handleRequestDevicePassword(wxThreadEvent& event);         // messages
    void handleShowLatencyGraph(wxThreadEvent& event);              // messages
    void handleRefresh(wxThreadEvent& event);                       // messages

    // --- Window handlers, in binding order ---
    void handleFrameSize(wxSizeEvent& event);                         // frame
    void handleFrameMove(wxMoveEvent& event);                         // frame
    void handleFrameClose(wxCloseEvent& event);                       // frame
    void handleTreeItemRightClick(wxTreeEvent& event);                // menus: item-menu event
    void handleTreeKeyDown(wxTreeEvent& event);                       // menus: Shift+F10
    void handleTreeItemCollapsed(wxTreeEvent& event);                 // tree
    void handleTreeItemActivated(wxTreeEvent& event);                 // tree
    void handleTreeSelectionChanged(wxTreeEvent& event);              // panel
    void handleKnownHubsMenuitemClick(wxCommandEvent& event);         // menus
    void handleHiddenHubsMenuitemClick(wxCommandEvent& event);        // menus
    void handleAlwaysOnTopMenuitemClick(wxCommandEvent& event);       // menus
    void handleShareMenuitemClick(wxCommandEvent& event);             // tree
    void handleSystemMessagesMenuitemClick(wxCommandEvent& event);    // menus
    void handleAboutMenuitemClick(wxCommandEvent& event);             // menus
    void handleExitMenuitemClick(wxCommandEvent& event);              // menus
    void handleClickConnectWebUi(wxCommandEvent& event);              // menus
    void handleHideHubMenuitemClick(wxCommandEvent& event);           // menus
    void handleRenameServerMenuitemClick(wxCommandEvent& event);      // prompts
    void handleDeviceNicknameMenuitemClick(wxCommandEvent& event);    // prompts
    void handleLatencyGraphMenuitemClick(wxCommandEvent& event);      // menus
    void handlePreferencesMenuitemClick(wxCommandEvent& event);       // menus
    void handleRefreshMenuitemClick(wxCommandEvent& event);           // menus
    void handleHubCredentialsMenuitemClick(wxCommandEvent& event);    // frame
    void handleAutoConnectGroupMenuitemClick(wxCommandEvent& event);  // menus
    void handleConnectOnceGroupMenuitemClick(wxCommandEvent& event);  // tree
    void handleRenameGroupMenuitemClick(wxCommandEvent& event);       // prompts
    void handleOnlineManualMenuitemClick(wxCommandEvent& event);      // menus

    // --- Handlers of the windows the controller opens ---
    void handleStatisticsViewerClose(wxCloseEvent& event);  // messages
    void handleListMsgBoxOk(wxCommandEvent& event);         // messages
    void handleListMsgBoxClose(wxCloseEvent& event);        // messages: does what OK does
    void handleListMsgBoxKey(wxKeyEvent& event);            // messages: Return does too
    // System Messages or Statistics lost the keyboard: what a hub asked for
    // meanwhile may show (messages).
    void handleUserWindowActivate(wxActivateEvent& event);
    // Loads the message list window on the first message (messages).
    bool buildListMsgBox();
    // One row of the message list: it reaches the list with the next batch
    // (messages).
    void addMessageListRow(const wxString& message, long style);
    // The batch: the rows waiting go into the list, which comes on screen
    // when it is due, unless dialogs stand in their way (messages).
    void showMessageListRows();
    // Moves the rows waiting into the list (messages); false when some are
    // left to measure.
    bool takeArrivedRows();
    // Brings the list on screen when it is due and has rows (messages);
    // false when it must wait for the user's windows to close.
    bool bringMessageListOnScreen();
    // Whether the user has a window of their own open, which holds the
    // keyboard: a modal dialog or a question (none of the modal queue's is
    // open when this is asked), a menu, or System Messages or Statistics
    // while it has the keyboard (messages).
    bool userHasWindowOpen() const;
    // What a hub asked for while the user's window was open shows once the
    // last of the user's windows has closed (messages).
    void resumeHeldRequests();
    // Drops what waits for the user, each written to the log (messages).
    void dropHeldRequests();
    // Closes the device password prompt on screen when its hub has gone;
    // the prompt then tells the user (messages).
    void closePromptOfGoneHub();
    // A hub's administration package: its password prompt, then its dialog
    // (messages). `waited`: it waited for the user's windows.
    void runServerAdmin(const StartServerAdminPayload& start, bool waited);
    // A box that may not wait any more becomes a row of the list; the list
    // says once why (messages). `from` names the hub that sent the text.
    void collapseIntoList(const wxString& message, long style, const HubLineSource& from = {},
                          bool inLog = false);

    // --- Tree helpers (GUIControllerTree.cpp) ---
    // Status bar field 1: "%d Hub%s active, %d total".
    void updateHubCountStatus();
    void sortChildrenOf(const wxTreeItemId& item);
    // Deletes the hub items whose connection has ended (state 5).
    void removeEndedHubs();

    BusBindings bindings_;
    // Undo the window bindings (the frame may outlive the controller until
    // the toolkit's next idle time).
    std::vector<std::function<void()>> windowUnbinders_;
    // Tracks the modal dialogs open in the process, so stop can end them.
    std::unique_ptr<ModalDialogTracker> modals_;
    // Tracks the menus open in the process.
    std::unique_ptr<OpenMenuTracker> menus_;
    // Holds the keys of a dialog that waited for the user's windows: the
    // queue's, and a held package's password prompt (HeldDialogKeys.h).
    std::unique_ptr<HeldDialogKeys> heldKeys_;
    // Boxes and the device password asked for by bus messages, one at a time;
    // a hub's wait while the user has a window of their own open.
    std::unique_ptr<ModalQueue> modalQueue_;
    // The list has said why boxes come as rows, since its last OK.
    bool collapseNoted_ = false;
    // Brings the message list's next batch of rows (showMessageListRows).
    std::unique_ptr<wxTimer> listRowsTimer_;
    std::chrono::steady_clock::time_point listRowsShownAt_{};
    // A box has become a row of the list, which the user has not been shown
    // yet: the boxes after it become rows too, behind it.
    bool boxesBecomeRows_ = false;
    bool infoPanelUpdatePending_ = false;
    // Devices whose password prompt is open or waits in the queue (shared
    // with the queued prompts, which may outlive the controller).
    std::shared_ptr<std::set<std::pair<uint32_t, uint16_t>>> passwordPrompts_ =
        std::make_shared<std::set<std::pair<uint32_t, uint16_t>>>();
    // A hub's administration package that came while the user had a window
    // of their own open: its password prompt waits for that window to close.
    // One at most; those after it are ignored, as while a run is open. Its
    // hub as the log names it, taken while the hub is there to tell.
    std::unique_ptr<StartServerAdminPayload> heldAdminPackage_;
    HubLineSource heldAdminSource_;
    // The device password prompt on screen (one at most: the modal queue
    // shows one dialog at a time), its hub's connection, and whether it was
    // closed because that hub went.
    wxDialog* openPrompt_ = nullptr;
    uint16_t openPromptConnection_ = 0;
    bool openPromptHubGone_ = false;
    bool stopped_ = false;
};
