// The window as the program starts it, against the simulated hub in a
// process of its own: what the hub says for the user reaches the user in
// the user's character set, and a device the hub binds that cannot be used
// on this computer (no free port of vhci_hcd, the driver gone) is released
// and the user told why. The program's own client driver runs on a fake
// sysfs tree.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>
// After msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Bus.h"
#include "core/PlatformInfo.h"
#include "core/records/DeviceEvent.h"
#include "core/records/RecordStates.h"
#include "gui/GUIController.h"
#include "gui/MainWindowView.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/WindowWithSimHub.h"

using namespace testing_support;

namespace {

// An environment variable set for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

class WindowTellsTheUserTest : public WindowWithSimHub {
protected:
    // The hub "SimHub" with the given options, and the program's parts
    // started as the window variant starts them, connected to it; its
    // client driver looks for vhci_hcd below `sysfsRoot`.
    void start(std::vector<std::string> hubArgs) {
        ASSERT_NO_FATAL_FAILURE(startHub("SIM-TELL", std::move(hubArgs)));
        savedSysfsRoot = platformInfo().sysfsRoot;
        setSysfsRoot(sysfs->path());
        ProgramStart program("window-test", hub->address());
        program.attachedDevices = std::nullopt;  // the program's own
        program.folder = runHome->path();
        ASSERT_NO_FATAL_FAILURE(startProgram(program));
    }

    // Shuts the program's parts down as the program does, and the hub.
    void stop() {
        stopProgram();
        hub.reset();
        if (!savedSysfsRoot.empty())
            setSysfsRoot(savedSysfsRoot);
    }

    void TearDown() override {
        stop();
        WindowWithSimHub::TearDown();
    }

    // vhci_hcd as kernels from 4.13 on show it, with every port in use.
    void driverWithoutFreePorts() {
        std::string folder = sysfs->path();
        for (const char* part : {"/devices", "/platform", "/vhci_hcd.0"}) {
            folder += part;
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
        }
        writeFile(folder + "/status",
                  "hub port sta spd dev      sockfd local_busid\n"
                  "hs  0000 006 002 00010002 000003 1-1\n"
                  "ss  0001 006 005 00010003 000004 2-1\n");
        writeFile(folder + "/attach", "");
        writeFile(folder + "/detach", "");
    }

    static size_t linesWith(const std::string& text, const std::string& part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    std::vector<wxString> listRows() const {
        std::vector<wxString> rows;
        if (!window->view().messageListBuilt())
            return rows;
        auto* list = XRCCTRL(*window->view().messageList(), "mainListCtrl", wxListCtrl);
        for (long i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(list->GetItemText(i));
        return rows;
    }

    // The HOME and the sysfs root of one run of the program.
    std::unique_ptr<TempDir> runHome = std::make_unique<TempDir>();
    std::unique_ptr<TempDir> sysfs = std::make_unique<TempDir>();
    std::string savedSysfsRoot;
};

// A desktop in a UTF-8 locale: the hub's message and notice in UTF-8 are
// shown whole, in their box and in their row of the message list.
TEST_F(WindowTellsTheUserTest, AHubsTextsInTheUsersCharacterSetAreShownWhole) {
    const ScopedVariable locale("LC_ALL", "C.UTF-8");
    const std::string text = "Wartung f\xc3\xbcr Ger\xc3\xa4t \xe2\x80\x94 heute Abend";
    wxString boxText;
    {
        ModalExpectations modals{
            expectModalShown<wxGenericMessageDialog>([&](wxGenericMessageDialog& box) {
                boxText = box.GetMessage();
                settleWindows();
                saveScreenshot(&box, "hub-message-in-utf-8");
                return wxID_OK;
            })};
        ASSERT_NO_FATAL_FAILURE(start({"--server-message-text", text, "--notice-text", text}));
        EXPECT_TRUE(pumpUntil([&] { return modals.remaining() == 0; })) << log();
    }
    EXPECT_EQ(boxText, wxString::FromUTF8(text));
    // The notice came after the message: its row follows the box.
    EXPECT_TRUE(pumpUntil([&] { return listRows().size() == 1; }));
    ASSERT_EQ(listRows().size(), 1u);
    EXPECT_EQ(listRows()[0], wxString::FromUTF8(text + " (" + hub->address() + ")"));
    saveScreenshot(window->view().messageList(), "hub-notice-in-utf-8");
}

// The hub binds the device, but it cannot be attached here: the device is
// released again and the user told why, in a box naming the device. The
// reason is one line of the log.
TEST_F(WindowTellsTheUserTest, ADeviceThatCannotBeAttachedIsReleasedAndTheUserToldWhy) {
    const struct {
        const char* what;
        bool driverLoaded;
        const char* reason;
        const char* screenshot;
    } cases[] = {
        {"no free port", true,
         "There are no more available free ports. Try disconnecting an existing device",
         "attach-failed-no-free-port"},
        {"the driver gone", false, "vhci_hcd driver not loaded, try: sudo modprobe vhci_hcd",
         "attach-failed-driver-gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stop();
        runHome = std::make_unique<TempDir>();
        sysfs = std::make_unique<TempDir>();
        if (c.driverLoaded) {
            ASSERT_NO_FATAL_FAILURE(driverWithoutFreePorts());
        }
        ASSERT_NO_FATAL_FAILURE(start({"--devices", "1"}));
        ASSERT_TRUE(pumpUntil([&] { return window->findDeviceItem(1, 1).IsOk(); })) << log();
        MessageRecorder records({EVT_DEVICE_CHANGED});
        wxString boxText;
        {
            ModalExpectations modals{
                expectModalShown<wxGenericMessageDialog>([&](wxGenericMessageDialog& box) {
                    boxText = box.GetMessage();
                    saveScreenshot(&box, c.screenshot);
                    return wxID_OK;
                })};
            doubleClick(window->findDeviceItem(1, 1));
            EXPECT_TRUE(pumpUntil([&] { return modals.remaining() == 0; })) << log();
        }
        EXPECT_EQ(boxText, wxString::Format("\"Sim Device 1\" cannot be used on this computer.\n%s",
                                            c.reason));
        // Released: the hub's records show it in use, then free again.
        EXPECT_TRUE(pumpUntil([&] {
            bool used = false;
            for (const DeviceEvent& record : records.payloads<DeviceEvent>(EVT_DEVICE_CHANGED)) {
                used = used || record.state == ItemState::InUse;
                if (used && record.state == ItemState::Free)
                    return true;
            }
            return false;
        })) << log();
        EXPECT_EQ(text(window->findDeviceItem(1, 1)), "Sim Device 1 ");
        const std::string written = log();
        EXPECT_EQ(linesWith(written, c.reason), 1u) << written;
        if (!c.driverLoaded) {
            EXPECT_EQ(written.find("free ports"), std::string::npos) << written;
        }
    }
}

}  // namespace
