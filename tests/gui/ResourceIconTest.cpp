// Icons from the built-in images.
#include "gui/ResourceIcon.h"
#include "tests/support/gui/GuiTest.h"

using namespace testing_support;

namespace {

// Each built-in image must load both as an icon and as an image of its own square size (128, 48,
// 24 or 16 pixels here), with its alpha channel kept, so a scaled or flattened load shows up
// against the name that caused it.
TEST(ResourceIcon, BuiltInImagesBecomeImagesAndIconsOfTheirSize) {
    struct Case {
        const char* name;
        int size;
    };
    for (const Case& c : {Case{"usb.png", 128}, Case{"usb-linux-1.png", 128},
                          Case{"usb-linux-7.png", 128}, Case{"question-mark-48.png", 48},
                          Case{"mass_storage.png", 16}, Case{"sign-error-icon.png", 24}}) {
        const wxIcon icon = getResourceIcon(c.name);
        ASSERT_TRUE(icon.IsOk()) << c.name;
        EXPECT_EQ(icon.GetWidth(), c.size) << c.name;
        EXPECT_EQ(icon.GetHeight(), c.size) << c.name;
        const wxImage image = getResourceImage(c.name);
        ASSERT_TRUE(image.IsOk()) << c.name;
        EXPECT_EQ(image.GetSize(), wxSize(c.size, c.size)) << c.name;
        EXPECT_TRUE(image.HasAlpha()) << c.name;
    }
}

// Names with no built-in image, and built-in files that are not images, must each give an invalid
// icon or image rather than ending the test.
TEST(ResourceIcon, UnknownNamesAndOtherFilesGiveAnInvalidIcon) {
    wxLogNull quiet;  // the toolkit logs the failed image load
    EXPECT_FALSE(getResourceIcon("no-such-image.png").IsOk());
    EXPECT_FALSE(getResourceIcon("language.txt").IsOk());
    EXPECT_FALSE(getResourceIcon("UserInterface.xrc").IsOk());
    EXPECT_FALSE(getResourceImage("no-such-image.png").IsOk());
    EXPECT_FALSE(getResourceImage("language.txt").IsOk());
}

}  // namespace
