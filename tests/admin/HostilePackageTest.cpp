// Packages a hostile or broken hub serves to the window: each is refused or
// stopped within its bounds, the user is told once in words that say what
// happened, the process keeps its memory within bounds, and the window
// handles its queue again at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/admin/AdminTestSupport.h"
#include "tests/admin/ServedPackageFixture.h"
#include "tests/support/TempHome.h"
#include "tests/support/simhub/SimHubAdmin.h"

using namespace testing_support;
using namespace admin_test;
using namespace std::chrono_literals;

namespace {

std::string dialogWith(const std::string& inside) {
    return "<object class=\"wxDialog\" name=\"mainDialog\">" + inside + "</object>";
}

// The user's message when a bound stopped the script: the bound's text as
// the engine words its limits.
std::string stopped(const std::string& why) {
    return "The hub's administration script was stopped: Error: \"" + why + "\"";
}

class HostilePackageTest : public ServedPackageTest {};

TEST_F(HostilePackageTest, APackageThatCannotBeUsedTellsTheUserWhatIsWrongWithIt) {
    const std::string whole = simhub::adminDocument(kTestDialog, "Log(\"ran\")");
    const std::string enciphered = encipherPackage(kServedPassword, whole);
    serveAll({
        ServedPackage("an empty package")
            .servingBytes("")
            .withoutPrompt()
            .tells("The hub sent an empty administration package."),
        ServedPackage("a package over the size bound")
            .servingBytes(enciphered)
            .setting("/Admin/PackageMaxSize", "1000")
            .withoutPrompt()
            .tells("it is " + std::to_string(enciphered.size()) +
                   " bytes long, more than the 1000 bytes accepted"),
        ServedPackage("a package under another password")
            .servingBytes(encipherPackage("another password", whole))
            .tells("That password is not correct"),
        ServedPackage("a package cut short")
            .servingBytes(enciphered.substr(0, enciphered.size() / 2))
            .tells("The hub's administration package is incomplete: it ends in the middle of "
                   "its layout.")
            .logs("serverAdmin failed to load, did you enter the correct password?"),
        ServedPackage("a package of junk after its declaration")
            .servingBytes(encipherPackage(kServedPassword, "<?xml version=\"1.0\"?>\x01\x7f junk"))
            .tells("The hub's administration package cannot be read: its layout is not "
                   "valid XML: not well-formed (invalid token), at line 1."),
        ServedPackage("a layout with entities that grow")
            .servingBytes(encipherPackage(
                kServedPassword,
                "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaa\">"
                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                "<resource>&c;&c;&c;&c;&c;&c;&c;&c;</resource>"))
            .tells("its layout declares a document type"),
    });
}

TEST_F(HostilePackageTest, LayoutsBeyondTheBoundsAreRefusedBeforeTheToolkitSeesThem) {
    const std::string refused = "The hub's administration package was refused: ";
    serveAll({
        // About 350 bytes, as a hub would send it.
        ServedPackage("an object_ref to itself")
            .serving("Log(\"ran\")",
                     dialogWith("<object class=\"wxBoxSizer\"><object_ref name=\"self\" "
                                "ref=\"self\"><label>x</label></object_ref></object>"))
            .tells(refused + "its layout refers to itself in a ring through \"self\"."),
        ServedPackage("5000 nested panels")
            .serving("Log(\"ran\")", dialogWith(repeated("<object class=\"wxPanel\">", 5000) +
                                                repeated("</object>", 5000)))
            .tells(refused + "its layout nests more than 64 levels deep."),
        ServedPackage("200000 nested elements")
            .serving("Log(\"ran\")", dialogWith(repeated("<a>", 200000) + repeated("</a>", 200000)))
            .tells(refused + "its layout nests more than 64 levels deep."),
        ServedPackage("10000 controls")
            .serving("Log(\"ran\")",
                     dialogWith("<object class=\"wxBoxSizer\"><orient>wxVERTICAL</orient>" +
                                repeated("<object class=\"sizeritem\"><object "
                                         "class=\"wxStaticText\"><label>x</label></object>"
                                         "</object>",
                                         5000) +
                                "</object>"))
            .tells(refused + "its layout holds more than 2000 controls."),
        // Read in one pass: a long text is not joined piece by piece.
        ServedPackage("a one-line script of 4 MiB")
            .serving("var s = \"" + std::string(4 << 20, 'x') +
                     "\"; Log(\"loaded \" + to_string(s.size()))")
            .opens()
            .logs("loaded 4194304"),
        ServedPackage("controls within a lower bound")
            .serving("Log(\"ran\")")
            .setting("/Admin/LayoutMaxControls", "5")
            .tells(refused + "its layout holds more than 5 controls."),
    });
}

// What references multiply is bounded as the toolkit would build it; the
// sizes are the smallest past the bounds (a hub's 900 references to a text
// of 4 MB froze the window for minutes and took 2 GB). The user is told,
// the log says what happened, and nothing speaks of a wrong password.
TEST_F(HostilePackageTest, LayoutsMultipliedByTheirReferencesAreRefusedBeforeTheToolkitBuildsThem) {
    const std::string tooMuchText =
        "The hub's administration package was refused: its layout "
        "holds more than 16384 bytes of text once its references are "
        "built.";
    // An object of the class with these properties, and references to it
    // that make nine of it.
    const auto nineOf = [](const std::string& objectClass, const std::string& properties) {
        return dialogWith(
            "<object class=\"wxBoxSizer\"><orient>wxVERTICAL</orient>"
            "<object class=\"sizeritem\"><object class=\"" +
            objectClass + "\" name=\"shared\">" + properties + "</object></object>" +
            repeated("<object class=\"sizeritem\"><object_ref ref=\"shared\"/>"
                     "</object>",
                     8) +
            "</object>");
    };
    const auto refusal = [](const ServedPackage& row, const std::string& told) {
        return ServedPackage(row)
            .tells(told)
            .logs("The administration package of SimHub 1 cannot be used: " + told)
            .neverLogs("serverAdmin failed to load");
    };
    serveAll({
        refusal(ServedPackage("references to a multi-line text")
                    .serving("Log(\"ran\")",
                             nineOf("wxTextCtrl", "<style>wxTE_MULTILINE</style><value>" +
                                                      words(2048) + "</value>")),
                tooMuchText),
        refusal(ServedPackage("references to a label")
                    .serving("Log(\"ran\")",
                             nineOf("wxStaticText", "<label>" + words(2048) + "</label>")),
                tooMuchText),
        refusal(ServedPackage("references to a list")
                    .serving("Log(\"ran\")",
                             nineOf("wxChoice", "<content>" + repeated("<item>entry</item>", 60) +
                                                    "</content>")),
                "The hub's administration package was refused: its layout holds more than 500 "
                "list items once its references are built."),
        refusal(ServedPackage("distinct labels")
                    .serving("Log(\"ran\")",
                             dialogWith(repeated("<object class=\"wxStaticText\"><label>" +
                                                     words(800) + "</label></object>",
                                                 21))),
                tooMuchText),
    });
}

TEST_F(HostilePackageTest, WhatAScriptQueuesIsBoundedAndAStoppedScriptIsToldOnce) {
    const std::string fourMiB = bigText("s", 4 << 20);
    serveAll({
        ServedPackage("a log line of 4 MiB in a loop")
            .serving(fourMiB + "while (true) { Log(s) }")
            // A thousand lines reach the bound: time enough for them on a
            // loaded machine, so the bound of the lines is what ends it.
            .setting("/Admin/ScriptMaxMilliseconds", "120000")
            .tells(stopped("more than 1048576 bytes of log lines were written at once"))
            // A line of at most 1 KiB: two of 16 KiB rotated the log file.
            .logs(std::string(1024, 'x') + "\u2026")
            .neverLogs(std::string(1025, 'x')),
        ServedPackage("a box of 4 MiB in a loop")
            .serving(fourMiB + "while (true) { InfoMsgBox(s) }")
            .tells(stopped("more than 32 message boxes were waiting to be shown")),
        ServedPackage("a million small boxes")
            .serving("for (var i = 0; i < 1000000; ++i) { ErrorMsgBox(\"box\") }")
            .tells(stopped("more than 32 message boxes were waiting to be shown")),
        ServedPackage("a request of 32 MiB in a loop")
            .serving(bigText("s", 32 << 20) + "while (true) { RemoteExec(\"big\", \"\", s) }")
            .tells("The hub's administration script failed: RemoteExec request too large"),
        ServedPackage("requests of 4 MiB in a loop")
            .serving(fourMiB + "while (true) { RemoteExec(\"big\", \"\", s) }")
            // Enciphering 32 MiB takes seconds under the sanitizers on a
            // loaded machine: the bound of the requests is what ends it.
            .setting("/Admin/ScriptMaxMilliseconds", "120000")
            .tells(stopped("more than 33554432 bytes of requests were waiting for the hub")),
        // The boxes of a script that returns in time are all shown, in order.
        ServedPackage("boxes within the bound")
            .serving("InfoMsgBox(\"first\"); Log(\"queued\")")
            .opens()
            .tells("first")
            .logs("queued"),
    });
}

// What the hub names as the function that takes its answer is called only
// when the script defined it; the hub's own text is never run, and the
// client's functions are never called by a hub.
TEST_F(HostilePackageTest, AHubAnswerCallsBackOnlyFunctionsTheScriptDefined) {
    const std::string atBound(256, 'a');
    const std::string overBound(257, 'b');
    const std::string huge(100 * 1024, 'c');
    const std::string script = R"(
def answered(result, data) { Log("answered " + data) }
var viaLambda = fun(result, data) { Log("lambda " + data) }
def to_string(a, b) { Log("beside the library " + b) }
def )" + atBound + R"((result, data) { Log("at the bound " + data) }
def finished(result) { SetValue(TextCtrl("statusText"), wxString("finished")) }
RemoteExec("c", "answered", "plain")
RemoteExec("c", "viaLambda", "lambda")
RemoteExec("evil", "eval")
RemoteExec("password", "SetAdminPassword")
RemoteExec("again", "RemoteExec")
RemoteExec("c", "GetAdminPassword", "x")
RemoteExec("c", "Log", "x")
RemoteExec("c", "to_string", "x")
RemoteExec("c", ")" + atBound + R"(", "y")
RemoteExec("c", ")" + overBound +
                               R"(", "z")
RemoteExec("c", ")" + huge + R"(", "h")
RemoteExec("c", "no such", "n")
RemoteExec("c", "finished")
)";
    serve(ServedPackage("the callback names")
              .serving(script)
              .hubArguments({"--admin-result", "evil=Log(GetAdminPassword())", "--admin-result",
                             "password=stolen", "--admin-result", "again=sent by the hub"})
              .opens([](wxDialog& dialog) {
                  auto* status = findControl<wxTextCtrl>(dialog, "statusText");
                  EXPECT_TRUE(pumpUntil([&] { return status->GetValue() == "finished"; }));
              })
              .logs("answered plain")
              .logs("lambda lambda")
              .logs("at the bound y")
              .logs("handleRemoteExecResponse dropped an answer for eval: only functions the "
                    "script defined are called back")
              .logs("dropped an answer for SetAdminPassword")
              .logs("dropped an answer for RemoteExec")
              .logs("dropped an answer for GetAdminPassword")
              .logs("dropped an answer for Log")
              .logs("dropped an answer for to_string")
              .logs("dropped an answer naming a function of 257 bytes")
              .logs("dropped an answer naming a function of 102400 bytes")
              .logs("handleRemoteExecResponse script failed, Error: \"Can not find object: ?\"")
              .neverLogs(kServedPassword)
              .neverLogs("beside the library")
              .hubSees({
                  "admin: exec c answered plain",
                  "admin: exec c viaLambda lambda",
                  "admin: exec evil eval ",
                  "admin: exec password SetAdminPassword ",
                  "admin: exec again RemoteExec ",
                  "admin: exec c GetAdminPassword x",
                  "admin: exec c Log x",
                  "admin: exec c to_string x",
                  "admin: exec c " + atBound + " y",
                  "admin: exec c " + overBound + " z",
                  "admin: exec c " + huge + " h",
                  "admin: exec c no such n",
                  "admin: exec c finished ",
              }));
}

// The file dialog answered with `path` chosen.
ExpectedModal chooseFile(const std::string& path) {
    return expectModal<wxFileDialog>([path](wxFileDialog& chooser) {
        chooser.SetPath(path);
        EXPECT_TRUE(pumpUntil([&] { return chooser.GetPath() == path; }, 3s)) << path;
        return wxID_OK;
    });
}

// A question answered Yes after `act`.
ExpectedModal yesAfter(std::function<void()> act) {
    ExpectedModal question = expectMessageBox(wxID_YES);
    question.answer = [act](wxDialog&) {
        act();
        return wxID_YES;
    };
    return question;
}

// A file the user chose, swapped for a link to another file after the
// choice: the hub gets nothing of the other file, and it is not changed.
TEST_F(HostilePackageTest, AChosenFileSwappedForALinkIsNeitherSentNorChanged) {
    const std::string opened = home.file("opened.txt");
    const std::string saved = home.file("saved.txt");
    const std::string secret = home.file("secret.txt");
    std::ofstream(opened) << "chosen";
    std::ofstream(saved) << "chosen";
    std::ofstream(secret) << "secret";
    const auto swapForLink = [&secret](const std::string& path) {
        return [&secret, path] {
            ASSERT_EQ(unlink(path.c_str()), 0);
            ASSERT_EQ(symlink(secret.c_str(), path.c_str()), 0);
        };
    };
    serve(ServedPackage("chosen files swapped for links")
              .serving(R"(
var opened = SelectFileForOpen("*")
YesNoMsgBox("Go on?")
RemoteExec("read", "", GetFileData(opened))
var saved = SelectFileForSave("saved.txt", "*")
YesNoMsgBox("Go on?")
RemoteExec("append", "", to_string(AppendFile(saved, "41")))
RemoteExec("delete", "", to_string(DeleteFile(saved)))
)")
              .asks(chooseFile(opened))
              .asks(yesAfter(swapForLink(opened)))
              .asks(chooseFile(saved))
              .asks(yesAfter(swapForLink(saved)))
              .opens()
              .logs("GetFileData refused: the file " + opened +
                    " is no longer the file the user "
                    "chose")
              .logs("AppendFile refused: the file " + saved +
                    " is no longer the file the user "
                    "chose")
              .hubSees({"admin: exec read  ", "admin: exec append  false",
                        "admin: exec delete  false"}));
    EXPECT_EQ(readFile(secret), "secret");
    struct stat link;
    ASSERT_EQ(lstat(saved.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link that took the chosen file's place is kept";
}

// What held before still holds: paths the user did not choose, images the
// layout names on devices, calls of the wrong kind and deep brackets; deep
// nesting of interpolations ends the same way.
TEST_F(HostilePackageTest, RefusalsThatHeldStillHold) {
    serveAll({
        ServedPackage("paths the user did not choose")
            .serving("RemoteExec(\"paths\", \"\", GetFileData(\"../../../../etc/passwd\") + "
                     "GetFileData(\"/proc/self/root/etc/passwd\") + GetFileData(\"/" +
                     std::string(128 * 1024, 'p') +
                     "\"))\n"
                     "RemoteExec(\"done\")")
            .opens()
            .logs("GetFileData refused: the user did not choose the file ../../../../etc/passwd")
            .logs("GetFileData refused: the user did not choose the file "
                  "/proc/self/root/etc/passwd")
            .hubSees({"admin: exec paths  ", "admin: exec done  "}),
        ServedPackage("images the layout names on devices")
            .serving(
                "Log(\"ran\")",
                dialogWith(
                    "<object class=\"wxBoxSizer\"><orient>wxVERTICAL</orient>" +
                    [] {
                        std::string images;
                        for (const char* path : {"/dev/zero", "/dev/urandom", "/proc/self/fd/0"}) {
                            images +=
                                "<object class=\"sizeritem\"><object "
                                "class=\"wxStaticBitmap\"><bitmap>" +
                                std::string(path) + "</bitmap></object></object>";
                        }
                        return images;
                    }() +
                    "</object>"))
            .opens()
            .logs("ran")
            .logs("cannot open bitmap resource \"/dev/zero\"")
            .logs("cannot open bitmap resource \"/dev/urandom\"")
            .logs("cannot open bitmap resource \"/proc/self/fd/0\""),
        ServedPackage("calls of the wrong kind")
            .serving("SubStr(\"abc\", \"x\", 1)")
            .tells("The hub's administration script failed: "),
        ServedPackage("100000 nested brackets")
            .serving("var x = " + repeated("(", 100000) + "1" + repeated(")", 100000))
            .tells("Recursion too deep"),
        // Far deeper than the stack holds; long chains that lean to the left
        // (`1+1+...`, `v[0][0]...`, `f()()...`) are left to the engine's own
        // tests: at sizes that show the point they take seconds here.
        ServedPackage("30000 nested interpolations")
            .serving("var s = " + repeated("\"${", 30000) + "1" + repeated("}\"", 30000))
            .tells("Recursion too deep for the native stack"),
    });
}

}  // namespace
