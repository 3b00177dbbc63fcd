#include "tests/support/gui/Screenshot.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <cstdlib>

#include "tests/support/BusHarness.h"

// Last: its macros (None, Status, Bool ...) would upset the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support {

namespace {

// Drawing settles within a few turns of the loop; this bounds a window that
// redraws for ever (an animation).
constexpr auto kSettleDeadline = std::chrono::seconds(3);

// Reads the display through the toolkit's own connection to it, so the
// read comes after every drawing request the toolkit has made. (The
// toolkit's screen device context is no use here: once read while a modal
// dialog ran, it goes on returning that old picture.)
wxImage grab(const wxRect& area) {
    Display* display = wxGetX11Display();
    XImage* shot = XGetImage(display, DefaultRootWindow(display), area.x, area.y, area.width,
                             area.height, AllPlanes, ZPixmap);
    if (shot == nullptr)
        return wxImage();
    wxImage image(area.width, area.height);
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return static_cast<unsigned char>(0);
        while ((mask & 1) == 0) {
            mask >>= 1;
            pixel >>= 1;
        }
        return static_cast<unsigned char>((pixel & mask) * 255 / mask);
    };
    // The usual layout of a 24-bit display, read directly; any other through
    // the library's pixel reader.
    const bool direct = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst &&
                        shot->red_mask == 0xff0000 && shot->green_mask == 0xff00 &&
                        shot->blue_mask == 0xff;
    for (int y = 0; y < area.height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(shot->data) +
                          static_cast<size_t>(y) * shot->bytes_per_line;
        for (int x = 0; x < area.width; ++x) {
            if (direct) {
                image.SetRGB(x, y, row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
                continue;
            }
            const unsigned long pixel = XGetPixel(shot, x, y);
            image.SetRGB(x, y, channel(pixel, shot->red_mask), channel(pixel, shot->green_mask),
                         channel(pixel, shot->blue_mask));
        }
    }
    XDestroyImage(shot);
    return image;
}

// Notices the next paint of a window and lets it go on as usual. Pushed in
// front of the window's own handlers rather than bound to it: a screenshot
// may be taken from inside one of the window's handlers, and binding to a
// window while its own handlers run upsets the toolkit's table of them.
class PaintWatch : public wxEvtHandler {
public:
    bool painted = false;

protected:
    bool TryBefore(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_PAINT)
            painted = true;
        return false;
    }
};

// Asks the window's top-level window to draw itself again and waits until it
// has: before that the display may still show what was there before.
void waitForRedraw(wxWindow* window) {
    wxWindow* top = wxGetTopLevelParent(window);
    if (top == nullptr)
        top = window;
    PaintWatch watch;
    top->PushEventHandler(&watch);
    top->Refresh();
    pumpUntil([&watch] { return watch.painted; }, kSettleDeadline);
    top->RemoveEventHandler(&watch);
}

bool samePixels(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return false;
    const size_t bytes = static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3;
    return std::equal(a.GetData(), a.GetData() + bytes, b.GetData());
}

}  // namespace

wxString screenshotFolder() {
    const char* binary = std::getenv("VNX_BINARY_DIR");
    return wxString::FromUTF8(binary && *binary ? binary : ".") + "/screenshots";
}

// Settled means that a complete redraw of the window changes nothing on the
// display: layout queued before one redraw may show only in the next.
wxImage captureWindow(wxWindow* window) {
    if (!pumpUntil([window] { return window->IsShownOnScreen(); }))
        return wxImage();
    wxImage previous;
    const auto end = std::chrono::steady_clock::now() + kSettleDeadline;
    for (;;) {
        waitForRedraw(window);
        pumpPending();
        const wxRect area =
            window->GetScreenRect().Intersect(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
        if (area.IsEmpty())
            return wxImage();
        wxImage current = grab(area);
        if (samePixels(previous, current) || std::chrono::steady_clock::now() >= end)
            return current;
        previous = current;
    }
}

namespace {

wxString writeScreenshot(const wxImage& image, const wxString& name) {
    const wxString folder = screenshotFolder();
    if (!wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
        ADD_FAILURE() << "Cannot make " << folder;
        return wxString();
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    const wxString path = folder + "/" + name + ".png";
    if (!image.SaveFile(path, wxBITMAP_TYPE_PNG)) {
        ADD_FAILURE() << "Cannot write " << path;
        return wxString();
    }
    return path;
}

}  // namespace

wxString saveScreenshot(wxWindow* window, const wxString& name) {
    const wxImage image = captureWindow(window);
    if (!image.IsOk()) {
        ADD_FAILURE() << "No screenshot " << name << ": the window is not on screen";
        return wxString();
    }
    return writeScreenshot(image, name);
}

wxString saveScreenshotOfArea(const wxRect& area, const wxString& name) {
    const wxRect visible = area.Intersect(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
    if (visible.IsEmpty()) {
        ADD_FAILURE() << "No screenshot " << name << ": the area is off screen";
        return wxString();
    }
    // The other program draws when it likes: two captures a moment apart
    // that agree show its drawing settled.
    wxImage previous;
    wxImage current = grab(visible);
    const auto end = std::chrono::steady_clock::now() + kSettleDeadline;
    while (!samePixels(previous, current) && std::chrono::steady_clock::now() < end) {
        pumpFor(std::chrono::milliseconds(100));
        previous = current;
        current = grab(visible);
    }
    if (!current.IsOk()) {
        ADD_FAILURE() << "No screenshot " << name;
        return wxString();
    }
    return writeScreenshot(current, name);
}

}  // namespace testing_support
