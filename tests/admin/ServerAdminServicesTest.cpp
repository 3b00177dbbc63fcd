// The script's services: questions and prompts answered as a user would,
// files reached only when the user chose them in this run, the hex texts of
// AppendFile and GetFileData, and the size limit of GetFileData.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/admin/AdminRunFixture.h"
#include "tests/support/TempHome.h"

using namespace testing_support;
using namespace admintest;

namespace {

class ServerAdminServicesTest : public AdminRunTest {
protected:
    TempDir dir;
};

// The file dialog answered with `path` chosen. (The toolkit's file dialog
// passes the modal guard twice when it runs, so it is answered before it
// shows; the chooser takes the path in its own time.)
ExpectedModal chooseFile(const std::string& path, const wxString& title) {
    ExpectedModal e = expectModal<wxFileDialog>([path, title](wxFileDialog& chooser) {
        EXPECT_EQ(chooser.GetMessage(), title);
        EXPECT_EQ(chooser.GetParent()->GetName(), "frame");
        chooser.SetPath(path);
        EXPECT_TRUE(pumpUntil([&] { return chooser.GetPath() == path; }, 3s)) << path;
        return wxID_OK;
    });
    e.description = "a file dialog";
    return e;
}

TEST_F(ServerAdminServicesTest, QuestionsAndPromptsAnswerWhatTheUserDid) {
    wxString question;
    wxString caption;
    // (A Yes between the No and the two Cancels: three refusals in a row
    // would have the user asked whether to stop the script.)
    const std::vector<Row> rows = {
        {R"(YesNoMsgBox("Really?"))", "bool false"},
        {R"(YesNoMsgBox("Proceed?"))", "bool true"},
        {R"(GetTextInput("Name?", "init"))", "string typed"},
        // Cancel gives the field's text too.
        {R"(GetTextInput("Name?", "init"))", "string init"},
    };
    {
        ModalExpectations modals{
            typePassword("secret"),
            expectMessageBox(wxID_NO),
            expectMessageBox(wxID_YES, &question, &caption),
            expectModal<wxTextEntryDialog>([](wxTextEntryDialog& prompt) {
                EXPECT_EQ(prompt.GetTitle(), "Varnexa Manager");
                EXPECT_EQ(prompt.GetValue(), "init");
                prompt.SetValue("typed");
                return wxID_CANCEL;
            }),
            expectModal<wxTextEntryDialog>([](wxTextEntryDialog&) { return wxID_CANCEL; }),
            adminDialog(),
        };
        runScript(rowScript(rows));
    }
    expectRows(rows, scriptLog());
    EXPECT_EQ(question, "Proceed?");
    EXPECT_EQ(caption, "Varnexa Manager");
}

// Files the user chose (one to save, one to open) are the script's to use,
// each for what it was chosen; every other path is refused and logged, and
// nothing happens to its file.
TEST_F(ServerAdminServicesTest, FilesAreReachedOnlyWhenTheUserChoseThem) {
    const std::string saved = dir.file("saved.bin");
    const std::string opened = dir.file("opened.bin");
    const std::string other = dir.file("other.bin");
    const std::string missing = dir.file("missing.bin");
    writeFile(opened, std::string("\x0a\xff", 2));
    writeFile(other, "keep");
    const std::vector<Row> rows = {
        {R"(SelectFileForSave("saved.bin", "*.bin"))", "string " + saved},
        {R"(SelectFileForOpen("*.bin"))", "string " + opened},
        // Chosen files.
        {R"(AppendFile(")" + saved + R"(", "0a1b"))", "bool true"},
        {R"(AppendFile(")" + saved + R"(", ""))", "bool true"},
        {R"(AppendFile(")" + saved + R"(", "abc"))", "bool true"},
        {R"(AppendFile(")" + saved + R"(", "0A"))", "bool false"},
        {R"(AppendFile(")" + saved + R"(", "0g"))", "bool false"},
        {R"(GetFileSize(")" + saved + R"("))", "size_t 3"},
        {R"(GetFileData(")" + opened + R"("))", R"(string \\x0a\\xff)"},
        {R"(GetFileData(")" + opened + R"(").size())", "size_t 10"},
        {R"(GetFileSize(")" + opened + R"("))", "size_t 2"},
        // A file chosen to open is only read.
        {R"(AppendFile(")" + opened + R"(", "00"))", "bool false"},
        // Paths nobody chose, also spelled differently.
        {R"(AppendFile(")" + other + R"(", "00"))", "bool false"},
        {R"(DeleteFile(")" + other + R"("))", "bool false"},
        {R"(GetFileSize(")" + other + R"("))", "size_t 0"},
        {R"(GetFileData(")" + other + R"("))", "string "},
        {R"(AppendFile(")" + missing + R"(", "00"))", "bool false"},
        {R"(DeleteFile(")" + dir.path() + "/./saved.bin" + R"("))", "bool false"},
        {R"(GetFileData(")" + dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) +
             "/opened.bin" + R"("))",
         "string "},
        // A chosen file deleted, then gone.
        {R"(DeleteFile(")" + saved + R"("))", "bool true"},
        {R"(DeleteFile(")" + saved + R"("))", "bool true"},
        {R"(GetFileSize(")" + saved + R"("))", "size_t 0"},
        {R"(GetFileData(")" + saved + R"("))", "string "},
    };
    {
        ModalExpectations modals{
            typePassword("secret"),
            chooseFile(saved, "Save File"),
            chooseFile(opened, "Select File"),
            adminDialog(),
        };
        runScript(rowScript(rows));
    }
    expectRows(rows, scriptLog());
    EXPECT_FALSE(fileExists(saved));
    EXPECT_EQ(readFile(opened), std::string("\x0a\xff", 2));
    EXPECT_EQ(readFile(other), "keep");
    EXPECT_FALSE(fileExists(missing));
    for (const char* refused : {"AppendFile refused", "DeleteFile refused", "GetFileSize refused",
                                "GetFileData refused"}) {
        EXPECT_TRUE(logs.contains(wxLOG_Error, refused)) << refused;
    }
    EXPECT_TRUE(logs.contains(wxLOG_Error, "not hexadecimal"));
}

// What a script may do with a chosen file depends on what it was chosen
// for, and holds only while it is the file the user chose: one swapped for
// a link, or for another file, after the choice is refused, and the file
// the link leads to is neither read nor changed.
TEST_F(ServerAdminServicesTest, AChosenFileIsUsedForWhatItWasChosenAndOnlyWhileItIsThatFile) {
    const std::string opened = dir.file("opened.bin");
    const std::string saved = dir.file("saved.bin");
    const std::string secret = dir.file("secret.bin");
    const std::string aside = dir.file("saved.aside");
    writeFile(opened, std::string("\x0a\xff", 2));
    writeFile(saved, "keep");
    writeFile(secret, "secret");
    const auto swapForLinks = [&] {
        ASSERT_EQ(rename(saved.c_str(), aside.c_str()), 0);
        ASSERT_EQ(symlink(secret.c_str(), saved.c_str()), 0);
        ASSERT_EQ(unlink(opened.c_str()), 0);
        ASSERT_EQ(symlink(secret.c_str(), opened.c_str()), 0);
    };
    // The file chosen to save comes back; the one chosen to open is another
    // file with the same bytes.
    const auto swapBack = [&] {
        ASSERT_EQ(rename(aside.c_str(), saved.c_str()), 0);
        ASSERT_EQ(unlink(opened.c_str()), 0);
        writeFile(opened, std::string("\x0a\xff", 2));
    };
    const auto answerDoing = [](std::function<void()> act) {
        ExpectedModal question = expectMessageBox(wxID_YES);
        question.answer = [act](wxDialog&) {
            act();
            return wxID_YES;
        };
        return question;
    };
    const std::string o = "\"" + opened + "\"";
    const std::string v = "\"" + saved + "\"";
    const std::vector<Row> rows = {
        {R"(SelectFileForOpen("*"))", "string " + opened},
        {R"(SelectFileForSave("saved.bin", "*"))", "string " + saved},
        // As chosen: open x read, append, delete; save x read, append, delete.
        {"GetFileData(" + o + ")", R"(string \\x0a\\xff)"},
        {"AppendFile(" + o + R"(, "00"))", "bool false"},
        {"DeleteFile(" + o + ")", "bool false"},
        {"GetFileData(" + v + ")", "string "},
        {"AppendFile(" + v + R"(, "41"))", "bool true"},
        {"GetFileSize(" + v + ")", "size_t 5"},
        {R"(YesNoMsgBox("swap"))", "bool true"},
        // Swapped for links to another file.
        {"GetFileData(" + o + ")", "string "},
        {"GetFileSize(" + o + ")", "size_t 0"},
        {"AppendFile(" + v + R"(, "42"))", "bool false"},
        {"DeleteFile(" + v + ")", "bool false"},
        {"GetFileSize(" + v + ")", "size_t 0"},
        {R"(YesNoMsgBox("swap back"))", "bool true"},
        // The chosen file back, and another file in the other's place.
        {"GetFileData(" + o + ")", "string "},
        {"DeleteFile(" + v + ")", "bool true"},
        {"AppendFile(" + v + R"(, "43"))", "bool true"},
        {"GetFileSize(" + v + ")", "size_t 1"},
    };
    {
        ModalExpectations modals{
            typePassword("secret"),         chooseFile(opened, "Select File"),
            chooseFile(saved, "Save File"), answerDoing(swapForLinks),
            answerDoing(swapBack),          adminDialog(),
        };
        runScript(rowScript(rows));
    }
    expectRows(rows, scriptLog());
    EXPECT_EQ(readFile(secret), "secret");
    EXPECT_EQ(readFile(saved), "C");
    EXPECT_TRUE(logs.contains(wxLOG_Error, "AppendFile refused: the user chose the file " + opened +
                                               " to read, not to change"));
    EXPECT_TRUE(logs.contains(wxLOG_Error, "DeleteFile refused: the user chose the file " + opened +
                                               " to read, not to change"));
    EXPECT_TRUE(logs.contains(wxLOG_Error, "GetFileData refused: the user chose the file " + saved +
                                               " to save, not to read"));
    for (const char* operation : {"GetFileData", "GetFileSize", "AppendFile", "DeleteFile"}) {
        EXPECT_TRUE(logs.contains(wxLOG_Error, wxString(operation) + " refused: the file"))
            << operation;
    }
}

// GetFileSize gives the whole size, also past 4 GiB; GetFileData refuses a
// file above the configured limit.
TEST_F(ServerAdminServicesTest, SizesAreWholeAndLargeFilesAreRefused) {
    settings.configWriteString("/Admin/ScriptMaxFileSize", "4");
    const std::string huge = dir.file("huge.bin");
    const std::string four = dir.file("four.bin");
    const std::string five = dir.file("five.bin");
    writeFile(huge, "");
    ASSERT_EQ(truncate(huge.c_str(), (5LL << 30) + 3), 0);
    const std::string empty = dir.file("empty.bin");
    writeFile(four, "abcd");
    writeFile(five, "abcde");
    writeFile(empty, "");
    const std::vector<Row> rows = {
        {R"(SelectFileForOpen("*"))", "string " + huge},
        {R"(SelectFileForOpen("*"))", "string " + four},
        {R"(SelectFileForOpen("*"))", "string " + five},
        {R"(SelectFileForOpen("*"))", "string " + empty},
        {R"(GetFileSize(")" + huge + R"("))", "size_t 5368709123"},
        {R"(GetFileData(")" + huge + R"("))", "string "},
        {R"(GetFileData(")" + four + R"("))", R"(string \\x61\\x62\\x63\\x64)"},
        {R"(GetFileData(")" + five + R"("))", "string "},
        {R"(GetFileData(")" + empty + R"("))", "string "},
        {R"(GetFileSize(")" + empty + R"("))", "size_t 0"},
    };
    {
        ModalExpectations modals{
            typePassword("secret"),           chooseFile(huge, "Select File"),
            chooseFile(four, "Select File"),  chooseFile(five, "Select File"),
            chooseFile(empty, "Select File"), adminDialog(),
        };
        runScript(rowScript(rows));
    }
    expectRows(rows, scriptLog());
    EXPECT_TRUE(logs.contains(wxLOG_Error, "is larger than 4 bytes"));
}

// A popup menu of the package's layout: the chosen item's XRC name, or
// nothing when the menu is dismissed or names no menu.
TEST_F(ServerAdminServicesTest, PopupMenusAnswerTheChosenItemsName) {
    bool chose = false;
    {
        ExpectedModal shown = expectModalShown<wxDialog>([&](wxDialog& dialog) {
            // The user picks the item while the menu is up, which ends it.
            dialog.CallAfter([&dialog, &chose] {
                wxCommandEvent pick(wxEVT_MENU, XRCID("menuItemA"));
                pick.SetEventObject(&dialog);
                dialog.ProcessWindowEvent(pick);
                wxUIActionSimulator().Char(WXK_ESCAPE);
                chose = true;
            });
            click(XRCCTRL(dialog, "button", wxButton));
            return wxID_CANCEL;
        });
        ModalExpectations modals{typePassword("secret"), shown};
        runScript(R"(
            def buttonClicked(name) {
              Log("chosen [" + ShowPopupMenu("menu") + "]")
              Log("none [" + ShowPopupMenu("nosuch") + "]")
            })");
    }
    EXPECT_TRUE(chose);
    EXPECT_EQ(scriptLog(), (std::vector<std::string>{"chosen [menuItemA]", "none []"}));
}

// The time the user takes over a prompt or a file dialog is not the
// script's: with a time budget shorter than the user's answers, the script
// carries on after each and only its own work counts.
TEST_F(ServerAdminServicesTest, TheUsersTimeDoesNotCountAgainstTheScriptsTimeBudget) {
    // The script's own work (a few short loops, some milliseconds) has the
    // whole budget, some hundred times what it takes, to hold on a loaded
    // machine under the sanitizers; the user's four answers together take
    // half as long again as the budget, so counting them ends the script.
    settings.configWriteString("/Admin/ScriptMaxMilliseconds", "4000");
    // Stands for a user who takes a while to answer: the time passes, as a
    // user's would; nothing is waited for.
    const auto slowly = [](int code) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return code;
    };
    const std::string path = dir.file("slow.bin");
    writeFile(path, "");
    {
        ExpectedModal question = expectMessageBox(wxID_YES);
        question.answer = [&](wxDialog&) { return slowly(wxID_YES); };
        ModalExpectations modals{
            typePassword("secret"),
            question,
            expectModal<wxTextEntryDialog>([&](wxTextEntryDialog&) { return slowly(wxID_OK); }),
            expectModal<wxFileDialog>([&](wxFileDialog&) { return slowly(wxID_CANCEL); }),
            expectModal<wxFileDialog>([&](wxFileDialog&) { return slowly(wxID_CANCEL); }),
            adminDialog(),
        };
        runScript(R"(
            def work() { var n = 0; while (n < 3000) { ++n } }
            YesNoMsgBox("?"); work()
            GetTextInput("?", ""); work()
            SelectFileForSave("x", "*"); work()
            SelectFileForOpen("*"); work()
            Log("done"))");
    }
    EXPECT_EQ(scriptLog(), std::vector<std::string>{"done"});
}

// The text of a file counts against the script's memory budget before it
// is made: a file within the size limit whose text would not fit ends the
// script like any other runaway growth.
TEST_F(ServerAdminServicesTest, AFileTextLargerThanTheMemoryBudgetEndsTheScript) {
    settings.configWriteString("/Admin/ScriptMaxMemory", wxString::Format("%d", 2 << 20));
    const std::string big = dir.file("big.bin");
    writeFile(big, std::string(1 << 20, 'x'));
    {
        ModalExpectations modals{typePassword("secret"), chooseFile(big, "Select File")};
        runScript(R"(var data = GetFileData(SelectFileForOpen("*")); Log("read"))");
    }
    EXPECT_TRUE(logs.contains(wxLOG_Error, "Evaluation memory budget of 2097152 bytes exhausted"));
    const std::vector<std::string> lines = scriptLog();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "read"), lines.end());
}

// A write that fails is reported as such (the device is full).
TEST_F(ServerAdminServicesTest, AFailedWriteIsNoSuccess) {
    const std::vector<Row> rows = {
        {R"(SelectFileForSave("full", "*"))", "string /dev/full"},
        {R"(AppendFile("/dev/full", "00ff"))", "bool false"},
        {R"(AppendFile("/dev/full", ""))", "bool true"},
    };
    {
        ModalExpectations modals{typePassword("secret"), chooseFile("/dev/full", "Save File"),
                                 adminDialog()};
        runScript(rowScript(rows));
    }
    expectRows(rows, scriptLog());
}

TEST_F(ServerAdminServicesTest, ACancelledFileChoiceGivesNothingToUse) {
    const std::string path = dir.file("kept.bin");
    writeFile(path, "kept");
    const std::vector<Row> rows = {
        {R"(SelectFileForOpen("*"))", "string "},
        {R"(GetFileSize(")" + path + R"("))", "size_t 0"},
    };
    {
        ModalExpectations modals{
            typePassword("secret"),
            expectModal<wxFileDialog>([&](wxFileDialog& chooser) {
                chooser.SetPath(path);
                return wxID_CANCEL;
            }),
            adminDialog(),
        };
        runScript(rowScript(rows));
    }
    expectRows(rows, scriptLog());
}

}  // namespace
