#pragma once
// Screenshots of windows in GUI tests: what the private display shows of a
// frame, a dialog (a modal one too, from an answer that runs while it is
// shown) or any other window. For people to look at; assertions probe
// drawings directly (a memory device context) rather than screenshots.

#include <wx/image.h>
#include <wx/string.h>
#include <wx/window.h>

namespace testing_support {

// Where screenshots go: "screenshots" in the build folder of the tests
// (build/test/screenshots), never in the source tree.
wxString screenshotFolder();

// The window's pixels as the display shows them, taken once the window is on
// screen and two captures in a row agree (its drawing has settled). Covers
// the window's whole area, clipped to the screen; an invalid image when the
// window never came on screen.
wxImage captureWindow(wxWindow* window);

// Writes the capture as "<name>.png" into screenshotFolder() and returns the
// file's path; adds a test failure and returns an empty text when it cannot.
wxString saveScreenshot(wxWindow* window, const wxString& name);

// The same for an area of the screen where another program draws (a window
// of a program the test started): taken once two captures a moment apart
// agree.
wxString saveScreenshotOfArea(const wxRect& area, const wxString& name);

}  // namespace testing_support
