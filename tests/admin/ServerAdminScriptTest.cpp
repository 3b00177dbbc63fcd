// The script's function table as a hub's package sees it: every function
// called from a script with the arguments the table lists, its result's
// type and value, the base-class pairs (one step only), the typed getters,
// and the set-up's end when a script fails or runs away.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "admin/ServerAdminController.h"
#include "core/records/EncryptedRequest.h"
#include "core/records/MessageBoxEvent.h"
#include "gui/UserInterfaceResource.h"
#include "tests/admin/AdminRunFixture.h"

using namespace testing_support;
using namespace admintest;

namespace {

// Exercises the script functions a hub's administration package can call, by running scripts in
// the window with a typed password and the administration dialog answered by expected modals. Most
// tests build rows of script code with expected results; rowScript turns them into one script,
// runScript runs it, and expectRows or rowLines compare what the script logged against the
// expected results afterwards. Message boxes and remote requests from the script arrive as events
// caught by a MessageRecorder, not as dialogs. Budget settings are written before a run and decide
// where a failing script is stopped.
class ServerAdminScriptTest : public AdminRunTest {};

// In table order; later rows see what earlier ones did to the controls.
const std::vector<Row> kTable = {
    // GetControl: by name, the dialog itself, by label, or null.
    {R"(GetControl("check"))", "wxWindow"},
    {R"(GetControl("mainDialog"))", "wxWindow"},
    {R"(GetControl("nosuch"))", "wxWindow null"},
    {R"(GetControl("\xff"))", "wxWindow null"},
    {R"(GetControl("Press").Enable(false))", "bool true"},
    {R"(SizeT(-1))", "size_t 18446744073709551615"},
    {R"(SizeT(7))", "size_t 7"},
    {R"(wxString("abc"))", "wxString"},
    // The seven typed getters.
    {R"(CheckBox("check"))", "wxCheckBox"},
    {R"(ComboBox("combo"))", "wxComboBox"},
    {R"(RadioButton("radio"))", "wxRadioButton"},
    {R"(Button("button"))", "wxButton"},
    {R"(Choice("choice"))", "wxChoice"},
    {R"(TextCtrl("text"))", "wxTextCtrl"},
    {R"(Book("book"))", "wxBookCtrlBase"},
    {R"(StdString(wxString("abc")))", "string abc"},
    // Characters, not bytes: wxString reads UTF-8.
    {R"(wxStringLen(wxString("h\xc3\xa9")))", "int 2"},
    {R"(SubStr("abc", 1, 10))", "string bc"},
    {R"(SubStr("abc", 3, 1))", "string "},
    {R"(SubStr("abc", 1, -1))", "string bc"},
    {R"(SubStr("abc", 4, 1))", "error basic_string::substr"},
    {R"(try { SubStr("abc", 4, 1) } catch (out_of_range e) { e.what() })",
     "string basic_string::substr"},
    {R"(SubStr("abc", 1))",
     R"(error Error: "Function dispatch arity mismatch with function 'SubStr'" )"},
    {R"(Log("100% sure %s"))", "void"},
    {R"(LogError("bad %d"))", "void"},
    {R"(Log("line\n2026-01-01 00:00:00 FATAL : forged"))", "void"},
    {R"(RemoteExec("cmd", "cb", "data"))", "void"},
    {R"(RemoteExec("cmd", "cb"))", "void"},
    {R"(RemoteExec("cmd"))", "void"},
    {R"(StringTokenizer("a,,b", ","))", "wxStringTokenizer"},
    {R"(var t = StringTokenizer("a,,b", ","); var s = ""; while (HasMoreTokens(t)) { s += "[" + StdString(GetNextToken(t)) + "]" }; s)",
     "string [a][][b]"},
    {R"(var t = StringTokenizer(" a  b ", " "); var s = ""; while (t.HasMoreTokens()) { s += "[" + StdString(t.GetNextToken()) + "]" }; s)",
     "string [a][b]"},
    {R"(GetNextToken(StringTokenizer("x y", " ")))", "wxString"},
    {R"(var t = StringTokenizer("a b", " "); DeleteStringTokenizer(t); HasMoreTokens(t))",
     "bool false"},
    {R"(ErrorMsgBox("first"))", "void"},
    {R"(InfoMsgBox("second"))", "void"},
    {R"(RemoveCRLFAndTrim(" a\r\nb "))", "string ab"},
    {R"(RemoveCRLFAndTrim("\ta b\n"))", "string a b"},
    {R"(ShowPopupMenu("nosuch"))", "string "},
    {R"(GetAdminPassword())", "string secret"},
    {R"(SetAdminPassword("next"))", "void"},
    {R"(GetAdminPassword())", "string next"},
    // The toolkit's operations on the object given first.
    {R"(SetSelection(Choice("choice"), 2))", "void"},
    {R"(GetSelection(Choice("choice")))", "int 2"},
    {R"(Choice("choice").GetSelection())", "int 2"},
    {R"(SetSelection(Book("book"), 1))", "int 0"},
    {R"(Book("book").SetSelection(SizeT(1)))", "int 1"},
    {R"(IsChecked(CheckBox("check")))", "bool false"},
    {R"(SetValue(CheckBox("check"), true))", "void"},
    {R"(IsChecked(GetControl("check")))", "bool true"},
    {R"(Enable(GetControl("text"), false))", "bool true"},
    {R"(Enable(GetControl("text"), true))", "bool true"},
    {R"(Close(GetControl("label"), true))", "bool false"},
    {R"(Clear(ComboBox("combo")))", "void"},
    {R"(Append(ComboBox("combo"), wxString("x")))", "void"},
    {R"(Append(Choice("choice"), wxString("d")))", "void"},
    {R"(SetStringSelection(Choice("choice"), wxString("d")))", "void"},
    {R"(GetSelection(Choice("choice")))", "int 3"},
    {R"(SetStringSelection(ComboBox("combo"), wxString("x")))", "void"},
    {R"(GetClientVersion())", "string 3.1.20.1"},
    {R"(GetClientVersion(1))",
     R"(error Error: "Function dispatch arity mismatch with function 'GetClientVersion'" )"},
    {R"(StdString(GetValue(ComboBox("combo"))))", "string x"},
    {R"(SetValue(ComboBox("combo"), wxString("typed")))", "void"},
    {R"(GetValue(ComboBox("combo")))", "wxString"},
    {R"(StdString(GetValue(GetControl("combo"))))", "string typed"},
    {R"(SetValue(RadioButton("radio2"), true))", "void"},
    {R"(GetValue(RadioButton("radio2")))", "bool true"},
    {R"(GetValue(RadioButton("radio")))", "bool false"},
    {R"(StdString(GetValue(TextCtrl("text"))))", "string initial"},
    {R"(SetValue(TextCtrl("text"), wxString("new")))", "void"},
    {R"(SetLabel(Button("button"), "Go \xc3\xa9"))", "void"},
    // Base-class pairs convert one step, never along a chain.
    {R"(Enable(CheckBox("check"), true))",
     R"(error Error: "Error calling function 'Enable'" With parameters: (wxCheckBox, const bool) )"},
    {R"(Enable(Button("button"), true))",
     R"(error Error: "Error calling function 'Enable'" With parameters: (wxButton, const bool) )"},
    {R"(IsChecked(GetControl("button")))",
     R"(error Error: "Error calling function 'IsChecked'" With parameters: (wxWindow) )"},
    // Operations on a null control reach no toolkit code.
    {R"(Clear(ComboBox("nosuch")))",
     R"(error Error: "Error calling function 'Clear'" With parameters: (wxComboBox) )"},
    {R"(SetLabel(Button("nosuch"), "x"))",
     R"(error Error: "Error calling function 'SetLabel'" With parameters: (wxButton, const string) )"},
};

// The table runs during the dialog's set-up, so the checks inside adminDialog see the controls as
// the whole table left them.
TEST_F(ServerAdminScriptTest, EveryFunctionOfTheTableAnswersFromAScript) {
    // The recorder is made before the run so the two message boxes and three remote requests the
    // table triggers are all caught.
    MessageRecorder recorder({EVT_REMOTE_EXEC_REQUEST, EVT_DISPLAY_SINGLE_MESSAGE_BOX});
    {
        // The expected modals come in order: first the password prompt, answered with "secret",
        // then the administration dialog itself.
        ModalExpectations modals{
            typePassword("secret"),
            adminDialog([](wxDialog& dialog) {
                // The button was disabled by the table's GetControl("Press").Enable(false), which
                // finds it by its label.
                EXPECT_FALSE(XRCCTRL(dialog, "button", wxButton)->IsEnabled());
                EXPECT_EQ(XRCCTRL(dialog, "button", wxButton)->GetLabel(),
                          wxString::FromUTF8("Go \xc3\xa9"));
                EXPECT_TRUE(XRCCTRL(dialog, "check", wxCheckBox)->IsChecked());
                EXPECT_EQ(XRCCTRL(dialog, "text", wxTextCtrl)->GetValue(), "new");
                EXPECT_EQ(XRCCTRL(dialog, "combo", wxComboBox)->GetValue(), "typed");
                // Clear followed by a single Append("x") leaves exactly one item, even though
                // SetValue later changed the shown text to "typed".
                EXPECT_EQ(XRCCTRL(dialog, "combo", wxComboBox)->GetCount(), 1u);
                // "d" was appended after the choice's existing items and selected by text, which
                // is why the table reads its selection as 3.
                EXPECT_EQ(XRCCTRL(dialog, "choice", wxChoice)->GetStringSelection(), "d");
                // The plain SetSelection(Book, 1) row returned the old page 0; the SizeT(1) member
                // call returned 1, so page 1 is current.
                EXPECT_EQ(XRCCTRL(dialog, "book", wxBookCtrlBase)->GetSelection(), 1);
                EXPECT_TRUE(XRCCTRL(dialog, "radio2", wxRadioButton)->GetValue());
            }),
        };
        // The run stays inside the scope where the password prompt and the dialog are expected.
        runScript(rowScript(kTable));
    }
    // Each table row's result is checked against what the script logged, in table order.
    expectRows(kTable, scriptLog());
    EXPECT_TRUE(logs.contains(wxLOG_Message, "100% sure %s"));
    EXPECT_TRUE(logs.contains(wxLOG_Error, "bad %d"));
    // The script's newline is logged as '?', so the text cannot start a second, forged log line.
    EXPECT_TRUE(logs.contains(wxLOG_Message, "line?2026-01-01 00:00:00 FATAL : forged"));

    // ErrorMsgBox and InfoMsgBox post events rather than showing modal boxes here, so the test
    // waits until both events have arrived.
    ASSERT_TRUE(recorder.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX, 2));
    const auto boxes = recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].message, "first");
    // The error box and the info box differ only in style, 516 against 2052, which lets the test
    // tell which function sent which box.
    EXPECT_EQ(boxes[0].style, 516);
    EXPECT_EQ(boxes[1].message, "second");
    EXPECT_EQ(boxes[1].style, 2052);
    // One request is expected per RemoteExec row, whichever of the three arities was used.
    EXPECT_TRUE(recorder.waitFor(EVT_REMOTE_EXEC_REQUEST, 3));
    const auto requests = recorder.payloads<EncryptedRequest>(EVT_REMOTE_EXEC_REQUEST);
    ASSERT_EQ(requests.size(), 3u);
    // Each request is a fixed 12 bytes plus the length of every argument given: "cmd" is 3, "cb"
    // is 2, "data" is 4, which gives 21, 17 and 15 for the three calls.
    EXPECT_EQ(requests[0].size(), 12 + 3 + 2 + 4);
    EXPECT_EQ(requests[1].size(), 12 + 3 + 2);
    EXPECT_EQ(requests[2].size(), 12 + 3);
}

// Each name with its arities and types, as the table lists them: result
// first, then the parameters, one signature per registered function.
TEST_F(ServerAdminScriptTest, EachNameHasTheTablesAritiesAndTypes) {
    // Each expected signature lists the result type and then the parameter types; " | " separates
    // the overloads of one name, in the order the script reports them.
    const std::vector<std::pair<const char*, const char*>> signatures = {
        {"GetControl", "wxWindow string"},
        {"SizeT", "size_t int"},
        {"wxString", "wxString string"},
        {"CheckBox", "wxCheckBox string"},
        {"ComboBox", "wxComboBox string"},
        {"RadioButton", "wxRadioButton string"},
        {"Button", "wxButton string"},
        {"Choice", "wxChoice string"},
        {"TextCtrl", "wxTextCtrl string"},
        {"Book", "wxBookCtrlBase string"},
        {"StdString", "string wxString"},
        {"wxStringLen", "int wxString"},
        {"SubStr", "string string int int"},
        {"Log", "void string"},
        {"LogError", "void string"},
        {"RemoteExec", "void string string string | void string string | void string"},
        {"StringTokenizer", "wxStringTokenizer string string"},
        {"HasMoreTokens", "bool wxStringTokenizer"},
        {"GetNextToken", "wxString wxStringTokenizer"},
        {"DeleteStringTokenizer", "void wxStringTokenizer"},
        {"ErrorMsgBox", "void string"},
        {"InfoMsgBox", "void string"},
        {"YesNoMsgBox", "bool string"},
        {"GetTextInput", "string string string"},
        {"RemoveCRLFAndTrim", "string string"},
        {"AppendFile", "bool string string"},
        {"DeleteFile", "bool string"},
        {"SelectFileForSave", "string string string"},
        {"SelectFileForOpen", "string string"},
        {"GetFileSize", "size_t string"},
        {"GetFileData", "string string"},
        {"ShowPopupMenu", "string string"},
        {"GetAdminPassword", "string"},
        {"SetAdminPassword", "void string"},
        {"SetSelection", "void wxChoice int | int wxBookCtrlBase size_t"},
        {"GetSelection", "int wxChoice"},
        {"IsChecked", "bool wxCheckBoxBase"},
        {"SetValue",
         "void wxCheckBox bool | void wxComboBox wxString | void wxRadioButton bool | "
         "void wxTextCtrlBase wxString"},
        {"Enable", "bool wxWindowBase bool"},
        {"Close", "bool wxWindowBase bool"},
        {"Clear", "void wxComboBox"},
        {"Append", "void wxItemContainer wxString"},
        {"SetStringSelection", "void wxItemContainerImmutable wxString"},
        {"GetClientVersion", "string"},
        {"GetValue", "wxString wxComboBox | bool wxRadioButton | wxString wxTextCtrl"},
        {"SetLabel", "void wxButton string"},
    };
    std::vector<Row> rows;
    // signatures() returns a string, so every expected result starts with "string ".
    for (const auto& [name, signature] : signatures) {
        rows.push_back(
            {std::string("signatures(") + name + ")", std::string("string ") + signature});
    }
    {
        // The dialog is only opened and closed; the rows themselves run during set-up.
        ModalExpectations modals{typePassword("secret"), adminDialog()};
        // A name with a single registration has no contained functions and is described directly;
        // an overloaded name joins the description of each overload.
        runScript(R"(
            def signature(f) { join(map(f.get_param_types(), fun(t) { t.name() }), " ") }
            def signatures(f) {
              var overloads = f.get_contained_functions()
              if (overloads.empty()) { return signature(f) }
              return join(map(overloads, signature), " | ")
            }
        )" + rowScript(rows));
    }
    expectRows(rows, scriptLog());
}

// A typed getter hands out a window only as what it is: a window of another
// class gives null, so no operation of one class runs on another.
TEST_F(ServerAdminScriptTest, TypedGettersGiveNullForAWindowOfAnotherClass) {
    // The first seven controls line up with the getters by index, so getter g owns control g;
    // "label" and "mainDialog" belong to no getter.
    const char* getters[] = {"CheckBox", "ComboBox", "RadioButton", "Button",
                             "Choice",   "TextCtrl", "Book"};
    const char* controls[] = {"check", "combo", "radio", "button",    "choice",
                              "text",  "book",  "label", "mainDialog"};
    std::vector<Row> rows;
    for (const char* getter : getters) {
        for (const char* control : controls)
            rows.push_back({std::string(getter) + "(\"" + control + "\").is_var_null()", ""});
    }
    // Each getter finds the control of its own class; the toolkit's combo
    // box is also a choice.
    std::vector<std::string> expected;
    // Example: g = 4 ("Choice") with c = 1 ("combo") counts as found, so is_var_null gives "bool
    // false"; "Button" with "check" gives "bool true".
    for (std::size_t g = 0; g < std::size(getters); ++g) {
        for (std::size_t c = 0; c < std::size(controls); ++c) {
            const bool found = g == c || (getters[g] == std::string("Choice") &&
                                          controls[c] == std::string("combo"));
            expected.push_back(found ? "bool false" : "bool true");
        }
    }
    {
        ModalExpectations modals{typePassword("secret"), adminDialog()};
        // Two more rows pass a null from a getter on into a call: the free-function form fails the
        // call, and the member form fails dispatch, each with its own error text.
        runScript(rowScript(rows) + R"js(
            row("null-use", "IsChecked(CheckBox(\"radio\"))")
            row("null-member", "Button(\"check\").SetLabel(\"x\")")
        )js");
    }
    const std::vector<std::string> lines = rowLines(scriptLog());
    // 7 getters by 9 controls give 63 rows, plus the two null rows.
    ASSERT_EQ(lines.size(), rows.size() + 2);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(lines[i], "row " + std::to_string(i) + ": " + expected[i]) << rows[i].code;
    EXPECT_EQ(
        lines[rows.size()],
        R"(row null-use: error Error: "Error calling function 'IsChecked'" With parameters: (wxCheckBox) )");
    EXPECT_EQ(
        lines[rows.size() + 1],
        R"(row null-member: error Error: "Error with function dispatch for function 'SetLabel'" With parameters: (wxButton).(const string) )");
}

// Close on the administration dialog ends the run: the script's way out
// (the layout has a cancel button, which the toolkit would click instead).
TEST_F(ServerAdminScriptTest, AScriptClosesItsDialog) {
    // The flag records whether the script's Close really ended the modal loop before the test
    // answers it.
    bool closed = false;
    {
        ExpectedModal shown = expectModalShown<wxDialog>([&](wxDialog& dialog) {
            // Clicking reaches the script's buttonClicked, which logs and then closes the dialog
            // from inside the script.
            click(XRCCTRL(dialog, "button", wxButton));
            // Events are pumped so the close the script asked for can take effect while the dialog
            // is still shown.
            closed = pumpUntil([&] { return !dialog.IsModal(); });
            return wxID_CANCEL;
        });
        ModalExpectations modals{typePassword("secret"), shown};
        runScript(R"(
            def buttonClicked(name) {
              Log("closing from " + name)
              GetControl("mainDialog").Close(true)
            })");
    }
    EXPECT_TRUE(closed);
    // Exactly one log line shows that the click reached the script only once.
    EXPECT_EQ(scriptLog(), std::vector<std::string>{"closing from button"});
}

// The title bar's close box ends the run too, even with a cancel button
// whose click the script takes.
TEST_F(ServerAdminScriptTest, TheCloseBoxEndsTheRun) {
    bool closed = false;
    {
        ExpectedModal shown = expectModalShown<wxDialog>([&](wxDialog& dialog) {
            // Close() acts like the title bar's close box and goes through no button, so
            // buttonClicked never runs.
            dialog.Close();
            closed = pumpUntil([&] { return !dialog.IsModal(); });
            return wxID_CANCEL;
        });
        ModalExpectations modals{typePassword("secret"), shown};
        runScript(R"(
            def buttonClicked(name) {
              Log("clicked " + name)
            })");
    }
    EXPECT_TRUE(closed);
    // Nothing is logged, which proves the close box did not pass through the script's click
    // handler.
    EXPECT_EQ(scriptLog(), std::vector<std::string>{});
}

// A script that fails or runs away ends the set-up: the error is logged, the
// user is told, no dialog comes, and the window carries on.
TEST_F(ServerAdminScriptTest, AFailingOrRunawayScriptEndsTheRunWithALogAndAMessage) {
    // Low limits keep each failing case short; they persist for every case in the loop below.
    settings.configWriteString("/Admin/ScriptMaxSteps", "200000");
    settings.configWriteString("/Admin/ScriptMaxCallDepth", "300");
    // 8 << 20 is 8388608, the byte count that appears in the expected memory error.
    settings.configWriteString("/Admin/ScriptMaxMemory", wxString::Format("%d", 8 << 20));
    // Each case pairs a script with a piece of the error it must produce; the last three are
    // ordinary script errors rather than budget limits.
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"while (true) { }", R"(Evaluation step budget of 200000 steps exhausted)"},
        {"def f(n) { f(n + 1) }; f(0)", "Call depth limit of 300 exceeded"},
        {R"(var s = "ab"; for (var i = 0; i < 40; ++i) { s = s + s })",
         "Evaluation memory budget of 8388608 bytes exhausted"},
        {R"(try { while (true) { } } catch (e) { Log("caught") })",
         "Evaluation step budget of 200000 steps exhausted"},
        {"missing_function()", "Can not find object: missing_function"},
        {R"(throw(runtime_error("thrown by the script")))", "runtime_error"},
        {R"(SubStr("abc", 9, 1))", "basic_string::substr"},
    };
    // Each case runs a fresh package, so the window has to recover after every failure.
    for (const auto& c : cases) {
        // A new recorder per case keeps one case's message box from being counted in the next.
        MessageRecorder recorder({EVT_DISPLAY_SINGLE_MESSAGE_BOX});
        {
            // No administration dialog: the run ends after the password.
            ModalExpectations modals{typePassword("secret")};
            runScript(c.script);
        }
        // Every case, budget or plain error, is reported through the same set-up failure line.
        EXPECT_TRUE(logs.contains(wxLOG_Error, "scriptDialogSetup caught script exception"))
            << c.script;
        EXPECT_TRUE(logs.contains(wxLOG_Error, c.error)) << c.script;
        const auto lines = scriptLog();
        // The script's own catch never sees a budget exhaustion: the try/catch case still ends the
        // run and "caught" is never logged.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "caught"), 0) << c.script;
        ASSERT_TRUE(recorder.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX)) << c.script;
        const auto boxes = recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
        // The same style as ErrorMsgBox, so the user is shown an error box that holds the failure
        // text.
        EXPECT_EQ(boxes.front().style, 516);
        EXPECT_TRUE(boxes.front().message.Contains(c.error)) << boxes.front().message;
    }
    // The time budget, when the steps would take longer.
    settings.configWriteString("/Admin/ScriptMaxSteps", "0");
    // With the step setting at 0, the endless loop is stopped by the 100 ms time budget instead.
    settings.configWriteString("/Admin/ScriptMaxMilliseconds", "100");
    {
        ModalExpectations modals{typePassword("secret")};
        runScript("while (true) { }");
    }
    EXPECT_TRUE(logs.contains(wxLOG_Error, "Evaluation time budget of 100 ms exhausted"));
    // The next run of a sound package works as before.
    {
        // A sound script after all the failures still gets its password, its dialog and its log
        // line.
        ModalExpectations modals{typePassword("secret"), adminDialog()};
        runScript(R"(Log("still fine"))");
    }
    EXPECT_TRUE(logs.contains(wxLOG_Message, "still fine"));
}

// Toolkit texts and tokenizers that a script holds count like its own
// strings: piling up copies ends with the memory budget, long before the
// steps run out.
TEST_F(ServerAdminScriptTest, ToolkitTextsAndTokenizersCountAgainstTheMemoryBudget) {
    // The step limit is kept low so that the test fails if the memory budget does not end these
    // loops first.
    settings.configWriteString("/Admin/ScriptMaxSteps", "20000");
    settings.configWriteString("/Admin/ScriptMaxMemory", wxString::Format("%d", 8 << 20));
    // s grows to 1024 bytes in the first script and 2048 in the second; each loop keeps copies
    // alive in v until the budget is reached.
    const char* scripts[] = {
        R"(var s = "x"; for (var i = 0; i < 10; ++i) { s += s }
           var v = []; while (true) { v.push_back(wxString(s)) })",
        R"(var s = "x "; for (var i = 0; i < 10; ++i) { s += s }
           var v = []; while (true) { v.push_back(StringTokenizer(s, " ")) })",
    };
    for (const char* script : scripts) {
        MessageRecorder recorder({EVT_DISPLAY_SINGLE_MESSAGE_BOX});
        {
            ModalExpectations modals{typePassword("secret")};
            runScript(script);
        }
        ASSERT_TRUE(recorder.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX)) << script;
        // The user's message carries the budget error word for word after a fixed prefix.
        EXPECT_EQ(recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX)[0].message,
                  "The hub's administration script was stopped: "
                  "Error: \"Evaluation memory budget of 8388608 bytes exhausted\" ")
            << script;
    }
}

TEST_F(ServerAdminScriptTest, APackageWithoutAScriptShowsNoDialog) {
    MessageRecorder recorder({EVT_DISPLAY_SINGLE_MESSAGE_BOX});
    // The packaged layout is built from the user interface resource, which must load first.
    ASSERT_TRUE(loadUserInterfaceResource());
    std::string layout = testLayout("");
    // 13 is the length of `name="script"`; renaming that object leaves a package whose layout has
    // no script.
    layout.replace(layout.find(R"(name="script")"), 13, R"(name="other")");
    const auto package = adminPackage(layout, "secret");
    {
        ModalExpectations modals{typePassword("secret")};
        // The controller is built directly rather than through runScript, and its scope ends while
        // the password prompt is still expected.
        ServerAdminController run(frame(), package.data(), static_cast<int>(package.size()), 7,
                                  "hub");
    }
    // The missing script is logged as an error and the user also gets a message box.
    EXPECT_TRUE(logs.contains(wxLOG_Error, "There is no script associated with this admin gui!"));
    EXPECT_TRUE(recorder.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX));
}

// Top-level code that only defines functions sets up; the dialog then waits.
TEST_F(ServerAdminScriptTest, AScriptThatOnlyDefinesFunctionsSetsUp) {
    ModalExpectations modals{typePassword("secret"), adminDialog()};
    // No top-level statement runs, but defining the handler counts as a successful set-up.
    runScript("def buttonClicked(name) { Log(name) }");
    // No set-up failure is logged, so the dialog was reached normally.
    EXPECT_FALSE(logs.contains(wxLOG_Error, "scriptDialogSetup"));
}

}  // namespace
