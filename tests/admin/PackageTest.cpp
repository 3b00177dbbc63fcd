// The administration package: the password typed at the prompt, the
// deciphering and its check, the layout loaded from the package's bytes, and
// the teardown that leaves nothing behind.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filesys.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include <memory>

#include "admin/ServerAdminController.h"
#include "core/records/MessageBoxEvent.h"
#include "tests/admin/AdminTestSupport.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/LogCapture.h"
#include "tests/support/simhub/SimHubAdmin.h"

using namespace testing_support;
using namespace admin_test;

namespace {

// Top-level code that shows whether the script ran: one request to the hub.
const char* const kScript = "RemoteExec(\"script ran\")\n";

// The recorder records the messages a run posts; each test clears it before a case and then counts
// what that case left.
class PackageTest : public AdminTest {
protected:
    // Nothing of a run is left: no memory file, no loaded resource. (The
    // window's own layout, loaded too, must not use the two names.)
    static void expectTornDown() {
        // An entry that still opened under this memory name, or a resource node still known under
        // either name, would mean that the run left its layout loaded.
        wxFileSystem files;
        std::unique_ptr<wxFSFile> file(files.OpenFile("memory:ServerAdmin.xrc"));
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(wxXmlResource::Get()->GetResourceNode("mainDialog"), nullptr);
        EXPECT_EQ(wxXmlResource::Get()->GetResourceNode("script"), nullptr);
    }

    MessageRecorder recorder;
};

TEST_F(PackageTest, TheRightPasswordOpensTheHubsDialogAndRunsItsScript) {
    // The package password is taken as UTF-8 bytes, while the prompt returns a wxString, so this
    // case shows that the typed text is turned back into the same bytes.
    const wxString nonAscii = wxString::FromUTF8("p\xc3\xa4ss w\xc3\xb6rd");
    const struct {
        std::string packagePassword;
        wxString typed;
    } cases[] = {
        {"secret", "secret"},
        {"", ""},
        {"a password of more than eight bytes", "a password of more than eight bytes"},
        {nonAscii.utf8_string(), nonAscii},
    };
    for (const auto& c : cases) {
        recorder.clear();
        wxString title;
        // 9 and "Lab Hub" are the connection id and the hub's name; the title is expected to hold
        // that name, and the top-level script must send exactly one request.
        runAdministration(
            makePackage(c.packagePassword, kScript), c.typed,
            [&](wxDialog& dialog) { title = dialog.GetTitle(); }, 9, "Lab Hub");
        EXPECT_EQ(title, "Tessarin Configuration for Lab Hub") << c.typed;
        EXPECT_EQ(recorder.count(EVT_REMOTE_EXEC_REQUEST), 1u) << c.typed;
        EXPECT_EQ(recorder.count(EVT_DISPLAY_SINGLE_MESSAGE_BOX), 0u) << c.typed;
        expectTornDown();
    }
}

TEST_F(PackageTest, AWrongPasswordIsReportedAndNothingElseHappens) {
    // A difference in case, a trailing space, and any text typed for an empty password all fail.
    // The last case deciphers with the right password, but its "xml" comes only after a zero byte,
    // so it is still judged wrong.
    const struct {
        std::string package;
        wxString typed;
    } cases[] = {
        {makePackage("secret", kScript), "Secret"},
        {makePackage("secret", kScript), "secret "},
        {makePackage("", kScript), "x"},
        // "xml" only after the first zero byte.
        {encipherPackage("secret", std::string("<?x\0ml", 6) + kScript), "secret"},
    };
    for (const auto& c : cases) {
        recorder.clear();
        LogCapture log;
        runAdministration(c.package, c.typed);
        pumpPending();
        const auto boxes = recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
        ASSERT_EQ(boxes.size(), 1u) << c.typed;
        EXPECT_EQ(boxes[0].message, "That password is not correct");
        EXPECT_EQ(boxes[0].style, 516);
        // The error box is the only message, and nothing is logged, so a wrong password is told to
        // the user and nothing else.
        EXPECT_EQ(recorder.all().size(), 1u) << c.typed;
        EXPECT_EQ(log.records().size(), 0u) << log.text();
        expectTornDown();
    }
}

// No password is asked for a package that cannot be used whatever it is.
TEST_F(PackageTest, AnEmptyOrOversizedPackageIsToldWithoutAskingForThePassword) {
    FakeApplication settings;
    // The limit is set to 100, so a package of 101 bytes is one byte over it, and an empty package
    // is refused on its own.
    settings.configWriteString("/Admin/PackageMaxSize", "100");
    const struct {
        std::string package;
        const char* told;
    } cases[] = {
        {std::string(), "The hub sent an empty administration package."},
        {std::string(101, 'x'),
         "The hub's administration package was refused: it is 101 bytes long, more than the 100 "
         "bytes accepted."},
    };
    for (const auto& c : cases) {
        recorder.clear();
        LogCapture log;
        {
            // No modal is expected here, so the run must end without showing the password prompt.
            // The controller's whole life is this scope; the box and the log entry are checked
            // after it is gone.
            ServerAdminController run(frame(),
                                      reinterpret_cast<const unsigned char*>(c.package.data()),
                                      static_cast<int>(c.package.size()), 7, "SimHub");
        }
        pumpPending();
        const auto boxes = recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
        ASSERT_EQ(boxes.size(), 1u) << c.told;
        EXPECT_EQ(boxes[0].message, c.told);
        EXPECT_EQ(boxes[0].style, kErrorBoxStyle);
        EXPECT_TRUE(
            log.contains(wxLOG_Error, "The administration package of SimHub cannot be used"))
            << log.text();
        expectTornDown();
    }
}

TEST_F(PackageTest, CancelAtThePromptEndsTheRunSilently) {
    LogCapture log;
    {
        ModalExpectations modals{
            expectModal<wxPasswordEntryDialog>([](wxPasswordEntryDialog&) { return wxID_CANCEL; }),
        };
        const std::string package = makePackage("secret", kScript);
        ServerAdminController run(frame(), reinterpret_cast<const unsigned char*>(package.data()),
                                  static_cast<int>(package.size()), 7, "SimHub");
    }
    pumpPending();
    // Cancelling records no message and no log line.
    EXPECT_TRUE(recorder.all().empty());
    EXPECT_EQ(log.records().size(), 0u) << log.text();
    expectTornDown();
}

TEST_F(PackageTest, PackagesThatDecipherButCannotRunAreLogged) {
    // A layout that cannot be read, and a package without a script, also
    // tell the user what is wrong.
    const struct {
        std::string plain;
        const char* logged;
        const char* told;  // empty: nothing is shown
    } cases[] = {
        {"this names xml but is no XRC document",
         "serverAdmin failed to load, did you enter the correct password?",
         "The hub's administration package cannot be read: its layout is not valid XML"},
        {simhub::adminDocument("<object class=\"wxDialog\" name=\"otherDialog\"/>", kScript),
         "No serverAdminDialog found in admin script!", ""},
        {"<?xml version=\"1.0\"?><resource><object class=\"wxDialog\" name=\"mainDialog\"/>"
         "</resource>",
         "There is no script associated with this admin gui!",
         "The hub's administration package holds no script"},
    };
    for (const auto& c : cases) {
        recorder.clear();
        LogCapture log;
        runAdministration(encipherPackage("secret", c.plain), "secret");
        pumpPending();
        EXPECT_TRUE(log.contains(wxLOG_Error, c.logged)) << log.text();
        EXPECT_EQ(recorder.count(EVT_REMOTE_EXEC_REQUEST), 0u) << c.logged;
        const auto boxes = recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
        if (*c.told == '\0') {
            EXPECT_TRUE(recorder.all().empty()) << c.logged;
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.logged;
            // The shown message is matched by its start, so it may go on with more detail.
            EXPECT_TRUE(boxes[0].message.StartsWith(c.told)) << boxes[0].message;
        }
        expectTornDown();
    }
}

// The layout declares its encoding; the bytes reach the loader unchanged,
// whatever the process's locale.
TEST_F(PackageTest, TheLayoutKeepsItsDeclaredEncoding) {
    // UTF-8 bytes for a label; the button must show exactly these characters after loading.
    const std::string label =
        "\xc3\x9c"
        "bernehmen \xe2\x82\xac";
    const std::string dialog =
        "<object class=\"wxDialog\" name=\"mainDialog\">"
        "<object class=\"wxButton\" name=\"applyButton\"><label>" +
        label + "</label></object></object>";
    wxString shown;
    // The third argument puts this dialog in place of the default one; the script is only a
    // comment, so nothing runs while the label is read.
    runAdministration(
        makePackage("secret", "// nothing to do\n", dialog), "secret",
        [&](wxDialog& d) { shown = findControl<wxButton>(d, "applyButton")->GetLabel(); });
    EXPECT_EQ(shown, wxString::FromUTF8(label));
}

}  // namespace
