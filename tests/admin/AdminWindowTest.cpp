// The whole road: a hub's package served by the vnx-simhub program opens from
// the main window, its script runs, a button press reaches the hub as a
// remote execution and the hub's answer changes the dialog.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <fstream>

#include "tests/admin/AdminTestSupport.h"
#include "tests/admin/HubLinks.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/hub/SimHubProcess.h"

using namespace testing_support;
using namespace admin_test;

namespace {

const char* const kScript = R"(
SetValue(TextCtrl("statusText"), wxString("Script running"))
def buttonClicked(name) {
    if (name == "applyButton") {
        RemoteExec("get-status", "statusArrived", name)
    }
}
def statusArrived(result, data) {
    SetValue(TextCtrl("statusText"), wxString("Hub says: " + result))
    SetLabel(Button(data), "Refresh")
}
)";

class AdminWindowTest : public WindowCommandsTest {
protected:
    std::string writeFile(const char* name, const std::string& text) {
        const std::string path = home.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(AdminWindowTest, AHubsPackageOpensFromTheWindowAndItsButtonTalksToTheHub) {
    hub_test::SimHubProcess hub(
        {"--name", "SimHub 1", "--devices", "0", "--groups", "0", "--admin-layout",
         writeFile("layout.xrc", kTestDialog), "--admin-script", writeFile("script.chai", kScript),
         "--admin-password", "hub admin", "--admin-result", "get-status=all ports powered"});
    ASSERT_NE(hub.port(), 0) << hub.banner();

    wxString title;
    wxString before;
    wxString after;
    wxString label;
    bool closed = false;
    {
        HubLinks links(app.get());
        ModalExpectations modals{
            expectModal<wxPasswordEntryDialog>([](wxPasswordEntryDialog& d) {
                d.SetValue("hub admin");
                return wxID_OK;
            }),
            expectModalShown<wxDialog>([&](wxDialog& d) {
                title = d.GetTitle();
                auto* status = findControl<wxTextCtrl>(d, "statusText");
                before = status->GetValue();
                click(findControl<wxButton>(d, "applyButton"));
                EXPECT_TRUE(pumpUntil([&] { return status->GetValue() != before; }));
                after = status->GetValue();
                label = findControl<wxButton>(d, "applyButton")->GetLabel();
                saveScreenshot(&d, "admin-dialog");
                closed = true;
                return wxID_CANCEL;
            }),
        };
        links.open(hub.port(), 7);
        EXPECT_TRUE(pumpUntil([&] { return closed; }));
    }
    EXPECT_EQ(title, "Tessarin Configuration for SimHub 1");
    EXPECT_EQ(before, "Script running");
    EXPECT_EQ(after, "Hub says: all ports powered");
    EXPECT_EQ(label, "Refresh");
    EXPECT_EQ(hub.readLine(), "admin: exec get-status statusArrived applyButton");
}

}  // namespace
