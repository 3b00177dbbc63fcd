#include "gui/RmuiTaskbarIcon.h"

#include <wx/log.h>
#include <wx/menu.h>

#include "core/Bus.h"
#include "core/Language.h"
#include "core/Product.h"
#include "core/records/AppExitRequestPayload.h"
#include "gui/ResourceIcon.h"

namespace {

// Five passes over the seven frames the first time the window is closed to
// the tray, so the user sees where it went; one pass every later time.
constexpr int kFirstAnimationLength = 35;

// Process-wide, like the program's one tray icon.
int animationStep = 1;
int animationLength = kFirstAnimationLength;

wxString frameName(int index) {
    return wxString::Format("usb-linux-%d.png", index + 1);
}

wxString tooltip() {
    return wxString::FromUTF8(PROGRAM_TITLE);
}

}  // namespace

std::unique_ptr<RmuiTaskbarIcon> RmuiTaskbarIcon::createIfAvailable() {
    if (!wxTaskBarIcon::IsAvailable()) {
        wxLogMessage("The desktop has no system tray; the window is shown without a tray icon");
        return nullptr;
    }
    return std::make_unique<RmuiTaskbarIcon>();
}

void RmuiTaskbarIcon::resetAnimationCounters() {
    animationStep = 1;
    animationLength = kFirstAnimationLength;
}

RmuiTaskbarIcon::RmuiTaskbarIcon() {
    for (int i = 0; i < kFrameCount; ++i)
        frames_[i] = getResourceIcon(frameName(i));
    showFrame(0);
    animationTimer_.SetOwner(this);
    Bind(wxEVT_MENU, &RmuiTaskbarIcon::handleShowMenuItem, this, kShowMenuId);
    Bind(wxEVT_MENU, &RmuiTaskbarIcon::handleExitMenuItem, this, kExitMenuId);
    Bind(wxEVT_TASKBAR_LEFT_DCLICK, &RmuiTaskbarIcon::handleLeftDoubleClick, this);
    Bind(wxEVT_TIMER, &RmuiTaskbarIcon::handleAnimationTimer, this);
}

RmuiTaskbarIcon::~RmuiTaskbarIcon() {
    animationTimer_.Stop();
    RemoveIcon();
}

void RmuiTaskbarIcon::showFrame(int index) {
    shownFrame_ = index;
    if (frames_[index].IsOk())
        SetIcon(frames_[index], tooltip());
}

void RmuiTaskbarIcon::startAnimation() {
    animationTimer_.Stop();
    animationTimer_.SetOwner(this);
    animationTimer_.Start(kAnimationPeriodMs, wxTIMER_CONTINUOUS);
}

wxMenu* RmuiTaskbarIcon::CreatePopupMenu() {
    auto* menu = new wxMenu;
    menu->Append(kShowMenuId, getLanguageString("SHOW_MENU_ITEM"), "Show the Main Screen");
    menu->AppendSeparator();
    menu->Append(kExitMenuId, getLanguageString("EXIT_MENU_ITEM"), "Exit this application");
    return menu;
}

void RmuiTaskbarIcon::handleShowMenuItem(wxCommandEvent&) {
    postMessage(EVT_SHOW_MAIN_WINDOW);
}

void RmuiTaskbarIcon::handleExitMenuItem(wxCommandEvent&) {
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(true));
}

// On GTK the tray's activation (a plain left click) arrives here too.
void RmuiTaskbarIcon::handleLeftDoubleClick(wxTaskBarIconEvent&) {
    postMessage(EVT_SHOW_MAIN_WINDOW);
}

// The animation ends on frame 0, the resting image.
void RmuiTaskbarIcon::handleAnimationTimer(wxTimerEvent&) {
    showFrame(animationStep % kFrameCount);
    ++frameChanges_;
    if (animationStep == 0) {
        animationTimer_.Stop();
        animationLength = kFrameCount;
    }
    animationStep = (animationStep + 1) % animationLength;
}
