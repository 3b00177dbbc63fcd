// The GoogleTest main of the GUI test program: a real toolkit application
// (GTK) on a private X display. Each run starts its own Xvfb (so parallel
// test processes never share a display and CI needs no desktop), unless
// VNX_TEST_DISPLAY names a display to use instead (to watch a test). Listing
// the tests needs no display.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/support/XvfbServer.h"
#include "tests/support/gui/ModalGuard.h"

// Last: Xlib's macros (Status, None, Bool) would clash with the headers above.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

// The toolkit's libraries keep caches for the life of the process (fonts,
// type tables, theme data) that the leak checker of the sanitized build would
// report at exit. Leaks of this program's own objects are still reported:
// their allocation stacks pass through none of these libraries.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libatk\n";
}

namespace {

class GuiTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// A toolkit assertion is a fault of the code under test: it fails the test
// instead of opening the toolkit's own assertion dialog.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "toolkit assertion in " << func << ": " << cond << " " << msg;
}

bool listingOnly() {
#ifdef GTEST_FLAG_GET
    return GTEST_FLAG_GET(list_tests);
#else
    return ::testing::GTEST_FLAG(list_tests);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (listingOnly())
        return RUN_ALL_TESTS();

    std::unique_ptr<testing_support::XvfbServer> xvfb;
    const char* given = std::getenv("VNX_TEST_DISPLAY");
    if (given && *given) {
        setenv("DISPLAY", given, 1);
    } else {
        if (!testing_support::XvfbServer::available()) {
            std::fprintf(stderr, "GUI tests need Xvfb (package xvfb)\n");
            return 2;
        }
        xvfb = std::make_unique<testing_support::XvfbServer>();
        if (!xvfb->ok()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 2;
        }
        setenv("DISPLAY", xvfb->display().c_str(), 1);
    }
    // X11 even where Wayland is there; no accessibility bus, no settings
    // daemon: nothing outside the private display is reached.
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);

    wxApp::SetInstance(new GuiTestApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "The toolkit cannot open the display\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    // The pointer starts in the middle of the screen, where dialogs open, and
    // would raise tooltips into their screenshots: it waits in a corner.
    if (Display* display = wxGetX11Display()) {
        const int screen = DefaultScreen(display);
        XWarpPointer(display, None, RootWindow(display, screen), 0, 0, 0, 0,
                     DisplayWidth(display, screen) - 1, DisplayHeight(display, screen) - 1);
        XFlush(display);
    }
    wxSetAssertHandler(failOnAssert);
    // Log records go to standard error, never into message boxes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    testing_support::ModalGuard::install();

    int result;
    {
        std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
        wxEventLoopActivator activate(loop.get());
        result = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
