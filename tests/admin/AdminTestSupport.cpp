/*
 * Helpers for administration tests: packages enciphered through the simulated hub's functions,
 * filler text of an exact length, command events sent straight to a control's handlers, and a
 * single administration run with a typed password. runAdministration sets up its modal
 * expectations in order, the password prompt and then optionally the dialog, before it constructs
 * the controller, because the run takes place inside that construction.
 */
#include "tests/admin/AdminTestSupport.h"

#include <wx/textdlg.h>

#include "admin/ServerAdminController.h"
#include "gui/UserInterfaceResource.h"
#include "tests/support/simhub/SimHubAdmin.h"

using namespace testing_support;

namespace admin_test {

// A bare wxDialog object with no resource root around it: a status text, two radio buttons in one
// group, a choice, a check box, an Apply button and a button with the standard cancel id.
const char* const kTestDialog = R"(
<object class="wxDialog" name="mainDialog">
  <title>Hub settings</title>
  <style>wxDEFAULT_DIALOG_STYLE</style>
  <object class="wxBoxSizer">
    <orient>wxVERTICAL</orient>
    <object class="sizeritem"><flag>wxALL|wxEXPAND</flag><border>6</border>
      <object class="wxTextCtrl" name="statusText"><value>waiting</value><size>280,-1</size></object>
    </object>
    <object class="sizeritem"><flag>wxALL</flag><border>6</border>
      <object class="wxRadioButton" name="radioA"><label>Mode A</label><style>wxRB_GROUP</style></object>
    </object>
    <object class="sizeritem"><flag>wxALL</flag><border>6</border>
      <object class="wxRadioButton" name="radioB"><label>Mode B</label></object>
    </object>
    <object class="sizeritem"><flag>wxALL|wxEXPAND</flag><border>6</border>
      <object class="wxChoice" name="modeChoice">
        <content><item>fast</item><item>slow</item></content>
      </object>
    </object>
    <object class="sizeritem"><flag>wxALL</flag><border>6</border>
      <object class="wxCheckBox" name="enableCheck"><label>Enabled</label></object>
    </object>
    <object class="sizeritem"><flag>wxALL|wxALIGN_RIGHT</flag><border>6</border>
      <object class="wxBoxSizer">
        <orient>wxHORIZONTAL</orient>
        <object class="sizeritem"><flag>wxALL</flag><border>3</border>
          <object class="wxButton" name="applyButton"><label>Apply</label></object>
        </object>
        <object class="sizeritem"><flag>wxALL</flag><border>3</border>
          <object class="wxButton" name="wxID_CANCEL"><label>Cancel</label></object>
        </object>
      </object>
    </object>
  </object>
</object>
)";

std::string encipherPackage(const std::string& password, const std::string& plain) {
    return simhub::encipherAdmin(simhub::adminKey(password), plain);
}

// The dialog objects and the script are first joined into one administration document, then
// enciphered as a whole.
std::string makePackage(const std::string& password, const std::string& script,
                        const std::string& dialogObjects) {
    return encipherPackage(password, simhub::adminDocument(dialogObjects, script));
}

// Reserving the final size avoids regrowth; a count of 0 gives an empty string.
std::string repeated(const std::string& text, std::size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// (bytes / 5 + 1) repeats of the 5-byte "word " always exceed bytes, so resize only cuts. For 12
// bytes, three repeats (15 bytes) become "word word wo"; 0 bytes gives an empty string.
std::string words(std::size_t bytes) {
    std::string text = repeated("word ", bytes / 5 + 1);
    text.resize(bytes);
    return text;
}

// The event carries the control's id and the control itself, the value as its int and the text as
// its string. ProcessWindowEvent runs the handlers at once instead of queueing the event.
void sendControlEvent(wxWindow* control, wxEventType type, int value, const wxString& text) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    event.SetString(text);
    control->ProcessWindowEvent(event);
}

void AdminTest::SetUp() {
    GuiTest::SetUp();
    // The window's start installs the resource handlers and the in-memory
    // file system; its own layout is loaded beside the hub's, as in the program.
    ASSERT_TRUE(loadUserInterfaceResource());
}

void AdminTest::runAdministration(const std::string& package, const wxString& typed,
                                  std::function<void(wxDialog&)> whileOpen, uint32_t connectionId,
                                  const wxString& hubName, wxWindow* parent) {
    // The prompt is expected in both branches; only the scope that also expects the dialog
    // differs.
    auto prompt = expectModal<wxPasswordEntryDialog>([typed](wxPasswordEntryDialog& d) {
        d.SetValue(typed);
        return wxID_OK;
    });
    const auto* bytes = reinterpret_cast<const unsigned char*>(package.data());
    const int size = static_cast<int>(package.size());
    if (!parent)
        parent = frame();
    // The expectations must live while the controller runs, so each set is built in the same scope
    // as its run. The dialog is ended with wxID_CANCEL after whileOpen has seen it.
    if (whileOpen) {
        ModalExpectations modals{
            prompt,
            expectModalShown<wxDialog>([whileOpen](wxDialog& d) {
                whileOpen(d);
                return wxID_CANCEL;
            }),
        };
        ServerAdminController run(parent, bytes, size, connectionId, hubName);
    } else {
        // Without whileOpen, only the password prompt is expected.
        ModalExpectations modals{prompt};
        ServerAdminController run(parent, bytes, size, connectionId, hubName);
    }
}

}  // namespace admin_test
