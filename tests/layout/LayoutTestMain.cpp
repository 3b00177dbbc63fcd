// The main of the layout tests: a GUI wx application on a private X display
// (Xvfb), so the resource's frames and dialogs can really be made and drawn.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/XvfbServer.h"

// The toolkit's libraries keep memory until the process ends, on purpose.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace {
class LayoutTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef GTEST_FLAG_GET
    if (GTEST_FLAG_GET(list_tests))
#else
    if (::testing::GTEST_FLAG(list_tests))
#endif
        return RUN_ALL_TESTS();

    std::unique_ptr<testing_support::XvfbServer> display;
    if (testing_support::XvfbServer::available()) {
        display = std::make_unique<testing_support::XvfbServer>();
        if (!display->ok())
            return 2;
        setenv("DISPLAY", display->display().c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
    }

    wxApp::SetInstance(new LayoutTestApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (wxEntryStart(wxArgc, wxArgv)) {
        layout_test::setDisplayReady(true);
        wxTheApp->CallOnInit();
        // Records go to standard error: a message box would wait for a user.
        delete wxLog::SetActiveTarget(new wxLogStderr);
    }
    // Without a display every test skips itself.
    int result;
    if (layout_test::displayReady()) {
        // An active loop, so that the tests can dispatch the display's events.
        std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
        wxEventLoopActivator activate(loop.get());
        result = RUN_ALL_TESTS();
    } else {
        result = RUN_ALL_TESTS();
    }
    if (layout_test::displayReady()) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    return result;
}
