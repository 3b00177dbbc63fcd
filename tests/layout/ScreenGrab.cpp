/*
 * Copies a rectangle of the X root window into a packed red-green-blue byte buffer. Each call
 * opens its own display connection and reads the area as a ZPixmap XImage. Every pixel is split
 * into channels using the image's colour masks, and the image and connection are released on every
 * path after they were obtained.
 */
#include "tests/layout/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace layout_test {

namespace {
// Counts the zero bits below a mask's lowest set bit, which is where that channel starts; e.g.
// 0x00ff00 gives 8. A zero mask returns 0 instead of looping forever.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
}  // namespace

bool grabScreen(int x, int y, int width, int height, std::vector<unsigned char>* rgb) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    // The root window's image holds what its visible children show.
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        XCloseDisplay(display);
        return false;
    }
    // Shifts are derived once per image, not per pixel, since all pixels share the same masks.
    const int shifts[3] = {shiftOf(image->red_mask), shiftOf(image->green_mask),
                           shiftOf(image->blue_mask)};
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    // The product is formed in size_t, so the byte count does not overflow int for large
    // rectangles.
    rgb->resize(static_cast<size_t>(width) * height * 3);
    size_t at = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            // Each channel is masked and shifted down to bit 0; e.g. pixel 0x336699 with red mask
            // 0xff0000 and shift 16 gives red 0x33.
            for (int c = 0; c < 3; ++c)
                (*rgb)[at++] = static_cast<unsigned char>((pixel & masks[c]) >> shifts[c]);
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    return true;
}

}  // namespace layout_test
