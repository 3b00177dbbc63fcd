/*
 * Builds the pieces of a scripted administration run for tests: an XRC layout with one control per
 * class wrapping the given script, enciphered with the shared test helper, and a table script that
 * evaluates each row and logs its outcome. Matching checks then pair the logged lines with the
 * rows. AdminRunTest puts an asking controller in place, runs a ServerAdminController
 * synchronously under the password "secret", and reads back the message-level log records as the
 * script's log.
 */
#include "tests/admin/AdminRunFixture.h"

#include <wx/textdlg.h>

#include "admin/ServerAdminController.h"
#include "gui/UserInterfaceResource.h"
#include "tests/admin/AdminTestSupport.h"
#include "tests/support/gui/AskingController.h"

using namespace testing_support;

namespace admintest {

// The script is placed unescaped inside a CDATA section, so it must not contain the text "]]>".
// The button named wxID_CANCEL gets the standard cancel id.
std::string testLayout(const std::string& script) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="mainDialog">
    <title>Test</title>
    <style>wxDEFAULT_DIALOG_STYLE</style>
    <object class="wxBoxSizer">
      <orient>wxVERTICAL</orient>
      <object class="sizeritem"><object class="wxCheckBox" name="check"><label>Check</label></object></object>
      <object class="sizeritem"><object class="wxComboBox" name="combo">
        <content><item>one</item><item>two</item></content></object></object>
      <object class="sizeritem"><object class="wxRadioButton" name="radio"><label>Radio</label>
        <style>wxRB_GROUP</style></object></object>
      <object class="sizeritem"><object class="wxRadioButton" name="radio2"><label>Other</label></object></object>
      <object class="sizeritem"><object class="wxButton" name="button"><label>Press</label></object></object>
      <object class="sizeritem"><object class="wxButton" name="wxID_CANCEL"><label>Cancel</label></object></object>
      <object class="sizeritem"><object class="wxChoice" name="choice">
        <content><item>a</item><item>b</item><item>c</item></content></object></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="text"><value>initial</value></object></object>
      <object class="sizeritem"><object class="wxSimplebook" name="book">
        <object class="simplebookpage"><object class="wxPanel" name="page0"/></object>
        <object class="simplebookpage"><object class="wxPanel" name="page1"/></object>
      </object></object>
      <object class="sizeritem"><object class="wxStaticText" name="label"><label>Static</label></object></object>
    </object>
  </object>
  <object class="wxMenu" name="menu">
    <object class="wxMenuItem" name="menuItemA"><label>A</label></object>
  </object>
  <object class="script" name="script"><![CDATA[)" +
           script + R"(]]></object>
</resource>
)";
}

// The enciphered bytes are copied into a vector because the controller takes a pointer and a
// length.
std::vector<unsigned char> adminPackage(const std::string& layout, const std::string& password) {
    const std::string package = admin_test::encipherPackage(password, layout);
    return std::vector<unsigned char>(package.begin(), package.end());
}

// Each row's code is embedded as a string literal, with a backslash added before every quote and
// backslash. For example, the code x = "a" in row 0 becomes row("0", "x = \"a\""). Rows are
// numbered from 0 in table order.
std::string rowScript(const std::vector<Row>& rows) {
    std::string script = R"(
def show(v) {
  if (v.type_name() == "void") { return "void" }
  if (v.is_var_null()) { return v.type_name() + " null" }
  if (call_exists(to_string, v)) { return v.type_name() + " " + to_string(v) }
  return v.type_name()
}
def row(n, code) {
  try { Log("row " + n + ": " + show(eval(code))) } catch (e) { Log("row " + n + ": error " + e.what()) }
}
)";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string literal;
        for (char c : rows[i].code) {
            if (c == '"' || c == '\\')
                literal += '\\';
            literal += c;
        }
        script += "row(\"" + std::to_string(i) + "\", \"" + literal + "\")\n";
    }
    return script;
}

std::vector<std::string> rowLines(const std::vector<std::string>& log) {
    std::vector<std::string> lines;
    for (const std::string& line : log) {
        // rfind with position 0 only matches at the start, so this keeps the lines that begin with
        // "row ".
        if (line.rfind("row ", 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

void expectRows(const std::vector<Row>& rows, const std::vector<std::string>& log) {
    const std::vector<std::string> lines = rowLines(log);
    // The count is asserted first so the loop never indexes past the logged lines; a missing or
    // extra row line fails the test.
    ASSERT_EQ(lines.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(lines[i], "row " + std::to_string(i) + ": " + rows[i].outcome) << rows[i].code;
}

ExpectedModal typePassword(const std::string& password) {
    return expectModal<wxPasswordEntryDialog>([password](wxPasswordEntryDialog& prompt) {
        // The text is read as UTF-8, so non-ASCII passwords reach the prompt unchanged.
        prompt.SetValue(wxString::FromUTF8(password));
        return wxID_OK;
    });
}

ExpectedModal adminDialog(std::function<void(wxDialog&)> inspect) {
    ExpectedModal e = expectModal<wxDialog>([inspect](wxDialog& dialog) {
        // Only the dialog named mainDialog in the layout passes. The description names this
        // expectation in failure messages.
        EXPECT_EQ(dialog.GetName(), "mainDialog");
        if (inspect)
            inspect(dialog);
        return wxID_OK;
    });
    e.description = "the administration dialog";
    return e;
}

void AdminRunTest::SetUp() {
    GuiTest::SetUp();
    // Set after the base set-up, so the script's questions go through this controller during every
    // run.
    settings.controller = std::make_unique<testing_support::AskingController>();
}

void AdminRunTest::runScript(const std::string& script) {
    // The program's own interface resource must load before the run, because the package's layout
    // is loaded beside it.
    ASSERT_TRUE(loadUserInterfaceResource());
    const std::vector<unsigned char> package = adminPackage(testLayout(script), "secret");
    // The whole run happens inside the constructor; the password "secret" matches adminPackage,
    // and the connection id 7 and hub name "hub" are fixed test values.
    ServerAdminController run(frame(), package.data(), static_cast<int>(package.size()), 7, "hub");
}

std::vector<std::string> AdminRunTest::scriptLog() const {
    std::vector<std::string> lines;
    for (const LogCapture::Record& r : logs.records()) {
        // Only records at wxLOG_Message level count as the script's log; records at other levels
        // are left out.
        if (r.level == wxLOG_Message)
            lines.push_back(r.text.utf8_string());
    }
    return lines;
}

}  // namespace admintest
