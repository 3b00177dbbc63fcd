/*
 * Supports layout tests that need real pixels. A process-wide flag records whether a display is
 * available. showAndWait shows a top-level window and pumps the active event loop until the
 * toolkit reports it on screen. screenshot then grabs the window's screen rectangle through
 * grabScreen until two reads match, and saves the result as PNG; both waits give up after twenty
 * seconds. screenshot reads whatever the screen shows at the window's position, so the window
 * should already be mapped, as showAndWait ensures. LogCollector is the active wxLog target for
 * its lifetime and keeps warnings and errors.
 */
#include "tests/layout/LayoutTestSupport.h"

#include <sys/stat.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "tests/layout/ScreenGrab.h"

namespace layout_test {

namespace {
bool ready = false;

// Dispatches at most 50 queued native events, so a source that keeps posting cannot hold the
// caller forever. It then runs the application's own queue of pending wx events.
void dispatchPending() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    for (int i = 0; i < 50 && loop != nullptr && loop->Pending(); ++i)
        loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
}
}  // namespace

void setDisplayReady(bool r) {
    ready = r;
}

bool displayReady() {
    return ready;
}

bool showAndWait(wxTopLevelWindow* window) {
    window->Show();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls in slices of at most 10 ms, so the deadline is checked regularly; without an active
    // loop each round only checks the clock.
    while (!window->IsShownOnScreen()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop != nullptr)
            loop->DispatchTimeout(10);
    }
    // Drawing is done by the main loop once the window is mapped.
    for (int i = 0; i < 5; ++i) {
        // Each of the five rounds drains queued events, forces a repaint with Update and waits 10
        // ms, giving paint work posted after mapping a chance to run before pixels are read.
        dispatchPending();
        window->Update();
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop != nullptr)
            loop->DispatchTimeout(10);
    }
    return true;
}

std::string screenshot(wxTopLevelWindow* window, const std::string& name) {
    const char* binaryDir = std::getenv("VNX_BINARY_DIR");
    const std::string dir = std::string(binaryDir ? binaryDir : ".") + "/screenshots";
    // The result is ignored: an existing directory is the usual case, and a directory that could
    // not be made shows up as a failed SaveFile and an empty return.
    mkdir(dir.c_str(), 0755);

    // The window is drawn by the main loop: read the screen until two reads
    // agree and show more than one colour.
    const wxRect rect = wxRect(window->GetScreenPosition(), window->GetSize())
                            .Intersect(wxRect(wxGetDisplaySize()));
    // After the intersection, a window partly off the display yields only its visible part, and
    // rect.width and rect.height size both the grab and the saved image.
    std::vector<unsigned char> pixels, previous;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        dispatchPending();
        if (!grabScreen(rect.x, rect.y, rect.width, rect.height, &pixels))
            return std::string();
        // True as soon as two neighbouring bytes differ, so only a buffer in which every channel
        // of every pixel has the same value, such as all black, counts as not drawn.
        const bool drawn =
            std::adjacent_find(pixels.begin(), pixels.end(), std::not_equal_to<>()) != pixels.end();
        // The first round compares against an empty previous, so at least two grabs always happen
        // before a picture is accepted.
        if (drawn && pixels == previous)
            break;
        if (std::chrono::steady_clock::now() > end)
            return std::string();
        previous = pixels;
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop != nullptr)
            loop->DispatchTimeout(20);
    }
    // wxImage keeps tightly packed RGB, three bytes per pixel row by row, the same layout
    // grabScreen fills, so a plain copy of width*height*3 bytes fills it exactly.
    wxImage image(rect.width, rect.height);
    std::copy(pixels.begin(), pixels.end(), image.GetData());
    const std::string path = dir + "/" + name + ".png";
    if (!image.SaveFile(path, wxBITMAP_TYPE_PNG))
        return std::string();
    return path;
}

// Installing this object and remembering the replaced target happen in one step, so nested
// collectors restore correctly if destroyed in reverse order of creation.
LogCollector::LogCollector() : previous_(wxLog::SetActiveTarget(this)) {}

LogCollector::~LogCollector() {
    wxLog::SetActiveTarget(previous_);
}

// wxLog levels grow less severe as the number rises, so this keeps fatal errors, errors and
// warnings and drops messages, info and debug output.
void LogCollector::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
    if (level <= wxLOG_Warning)
        errors_.push_back(msg);
}

}  // namespace layout_test
