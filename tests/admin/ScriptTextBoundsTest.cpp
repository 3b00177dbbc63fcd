// Every text a hub's script hands the toolkit (a control's label, value or
// entries, a box, the question, the text prompt, the file dialogs) and the
// hub's name in the dialog's title reach the toolkit cut to their bound,
// with the ellipsis; the run's log says once that a text was cut.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "admin/ServerAdminController.h"
#include "admin/ShownText.h"
#include "core/records/MessageBoxEvent.h"
#include "tests/admin/AdminTestSupport.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/gui/AskingController.h"

using namespace testing_support;
using namespace admin_test;

namespace {

const char* const kDialog = R"(
<object class="wxDialog" name="mainDialog">
  <object class="wxBoxSizer">
    <orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxButton" name="button"><label>Press</label></object></object>
    <object class="sizeritem"><object class="wxComboBox" name="combo"/></object>
    <object class="sizeritem"><object class="wxChoice" name="choice"/></object>
    <object class="sizeritem"><object class="wxTextCtrl" name="line"/></object>
    <object class="sizeritem"><object class="wxTextCtrl" name="page"><style>wxTE_MULTILINE</style></object></object>
    <object class="sizeritem"><object class="wxTextCtrl" name="run"><style>wxTE_MULTILINE</style></object></object>
  </object>
</object>
)";

// The longest label of a dialog's static texts (a prompt's message).
wxString longestLabel(wxWindow& window) {
    wxString longest;
    for (wxWindow* child : window.GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child);
            text && text->GetLabel().length() > longest.length())
            longest = text->GetLabel();
        const wxString inside = longestLabel(*child);
        if (inside.length() > longest.length())
            longest = inside;
    }
    return longest;
}

class ScriptTextBoundsTest : public AdminTest {
protected:
    void SetUp() override {
        AdminTest::SetUp();
        // The script's question is asked through the process's controller.
        settings.controller = std::make_unique<AskingController>();
    }

    FakeApplication settings;
};

TEST_F(ScriptTextBoundsTest, EveryTextForTheToolkitIsCutToItsBound) {
    // Each row: what the script does with `s` (8 Ki characters without a
    // blank) or `t` (160 Ki characters of words), and the bound of what the
    // toolkit gets; `received` is filled from the controls, boxes and
    // prompts.
    const struct {
        const char* what;
        const char* code;
        std::size_t bound;
    } rows[] = {
        {"a button's label", "SetLabel(Button(\"button\"), s)", kShownTextLimit},
        {"a combo box's text", "SetValue(ComboBox(\"combo\"), wxString(s))", kShownTextLimit},
        {"a combo box's entry", "Append(ComboBox(\"combo\"), wxString(s))", kShownTextLimit},
        {"a choice's entry", "Append(Choice(\"choice\"), wxString(s))", kShownTextLimit},
        {"the choice selected", "SetStringSelection(Choice(\"choice\"), wxString(s))",
         kShownTextLimit},
        {"a one-line field", "SetValue(TextCtrl(\"line\"), wxString(s))", kShownTextLimit},
        {"a multi-line field", "SetValue(TextCtrl(\"page\"), wxString(t))", kShownValueLimit},
        {"a multi-line field's run without blanks", "SetValue(TextCtrl(\"run\"), wxString(s))",
         kShownRunLimit},
        {"an error box", "ErrorMsgBox(s)", kShownTextLimit},
        {"an information box", "InfoMsgBox(s)", kShownTextLimit},
        {"the question", "YesNoMsgBox(s)", kShownTextLimit},
        {"the prompt's message", "GetTextInput(s, s)", kShownTextLimit},
        {"the prompt's initial text", "", kShownTextLimit},
        {"the save dialog's file name", "SelectFileForSave(s, s)", kShownTextLimit},
        {"the save dialog's wildcard", "", kShownTextLimit},
        {"the open dialog's wildcard", "SelectFileForOpen(s)", kShownTextLimit},
        {"the dialog's title", "", kShownTextLimit},
    };
    std::string script =
        "var s = \"x\"\nwhile (s.size() < 8192) { s += s }\n"
        "var t = \"word \"\nwhile (t.size() < 131072) { t += t }\n";
    for (const auto& row : rows)
        script += std::string(row.code) + "\n";

    std::map<std::string, wxString> received;
    const wxString titlePrefix = "Tessarin Configuration for ";
    MessageRecorder boxes{{EVT_DISPLAY_SINGLE_MESSAGE_BOX}};
    LogCapture log;
    const TempDir chosen;
    const std::string package = makePackage("secret", script, kDialog);
    {
        ModalExpectations modals{
            expectModal<wxPasswordEntryDialog>([](wxPasswordEntryDialog& prompt) {
                prompt.SetValue("secret");
                return wxID_OK;
            }),
            expectMessageBox(wxID_YES, &received["the question"]),
            expectModal<wxTextEntryDialog>([&](wxTextEntryDialog& prompt) {
                received["the prompt's message"] = longestLabel(prompt);
                received["the prompt's initial text"] = prompt.GetValue();
                return wxID_OK;
            }),
            expectModal<wxFileDialog>([&](wxFileDialog& chooser) {
                received["the save dialog's file name"] = chooser.GetFilename();
                received["the save dialog's wildcard"] = chooser.GetWildcard();
                return wxID_CANCEL;
            }),
            // A file chosen: the script's dialogs do not end in a row of
            // refusals, so no question whether to stop it comes before its
            // boxes, however long a busy machine takes between them.
            expectModal<wxFileDialog>([&](wxFileDialog& chooser) {
                received["the open dialog's wildcard"] = chooser.GetWildcard();
                chooser.SetPath(chosen.file("chosen.txt"));
                return wxID_OK;
            }),
            expectModalShown<wxDialog>([&](wxDialog& dialog) {
                received["the dialog's title"] = dialog.GetTitle().Mid(titlePrefix.length());
                received["a button's label"] = findControl<wxButton>(dialog, "button")->GetLabel();
                auto* combo = findControl<wxComboBox>(dialog, "combo");
                received["a combo box's text"] = combo->GetValue();
                received["a combo box's entry"] = combo->GetString(combo->GetCount() - 1);
                auto* choice = findControl<wxChoice>(dialog, "choice");
                received["a choice's entry"] = choice->GetString(choice->GetCount() - 1);
                received["the choice selected"] = choice->GetStringSelection();
                received["a one-line field"] = findControl<wxTextCtrl>(dialog, "line")->GetValue();
                received["a multi-line field"] =
                    findControl<wxTextCtrl>(dialog, "page")->GetValue();
                received["a multi-line field's run without blanks"] =
                    findControl<wxTextCtrl>(dialog, "run")->GetValue();
                return wxID_CANCEL;
            }),
        };
        ServerAdminController run(frame(), reinterpret_cast<const unsigned char*>(package.data()),
                                  static_cast<int>(package.size()), 7, wxString(8192, 'h'));
    }
    ASSERT_TRUE(boxes.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX, 2));
    const auto shownBoxes = boxes.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
    received["an error box"] = shownBoxes[0].message;
    received["an information box"] = shownBoxes[1].message;

    const wxString mark = wxString::FromUTF8("\xe2\x80\xa6");
    for (const auto& row : rows) {
        const wxString& text = received[row.what];
        EXPECT_EQ(text.length(), row.bound + 1) << row.what;
        EXPECT_TRUE(text.EndsWith(mark)) << row.what;
    }
    // Once a run, not once a text.
    std::size_t cutLines = 0;
    for (const LogCapture::Record& record : log.records())
        cutLines += record.text.Contains("a text too long to be shown whole") ? 1 : 0;
    EXPECT_EQ(cutLines, 1u) << log.text();
}

}  // namespace
