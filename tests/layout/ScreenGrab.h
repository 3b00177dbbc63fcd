#pragma once
// Reads pixels of the X display named by DISPLAY, as the screen shows them.
// Kept apart from the toolkit's headers: Xlib's macros clash with them.

#include <vector>

namespace layout_test {

// The rectangle's pixels, three bytes (red, green, blue) each, row by row.
// False when the display cannot be opened or the rectangle read.
bool grabScreen(int x, int y, int width, int height, std::vector<unsigned char>* rgb);

}  // namespace layout_test
