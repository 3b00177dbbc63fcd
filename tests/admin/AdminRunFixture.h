#pragma once
// Administration runs for tests: a package built at test time (the test
// layout with a script, enciphered under a password) handed to a real
// ServerAdminController on the test's display. The run is synchronous; the
// test says beforehand, in order, which modal dialogs come and how each is
// answered (the password prompt first, the administration dialog last).

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/FakeApplication.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gui/GuiTest.h"

namespace admintest {

// The XRC document of the test dialog "mainDialog" with one control of each
// class the script table knows (names in the .cpp), the popup menu "menu"
// and the object "script" holding `script`.
std::string testLayout(const std::string& script);
// `layout` enciphered as a hub sends it under `password`.
std::vector<unsigned char> adminPackage(const std::string& layout, const std::string& password);

// Rows of script code for tables: each row's code is evaluated by the
// script and its outcome logged as "row N: <outcome>", where the outcome is
// "<type> <to_string>", "<type>" (no to_string), "<type> null" or
// "error <what()>" (interpreter errors reach a script's catch only through
// eval, so each row is evaluated).
struct Row {
    std::string code;
    std::string outcome;
};
std::string rowScript(const std::vector<Row>& rows);
// The "row ..." lines of a log.
std::vector<std::string> rowLines(const std::vector<std::string>& log);
// Each row's line as expected, in order.
void expectRows(const std::vector<Row>& rows, const std::vector<std::string>& log);

// The password prompt answered with `password` and OK.
testing_support::ExpectedModal typePassword(const std::string& password);
// The administration dialog, answered before it shows: `inspect` sees it
// with its controls, then the dialog ends.
testing_support::ExpectedModal adminDialog(std::function<void(wxDialog&)> inspect = {});

class AdminRunTest : public testing_support::GuiTest {
protected:
    // The script's questions are asked through the process's controller.
    void SetUp() override;
    // One administration run of `script` with the password "secret"; the
    // expectations of the test's modal dialogs must already be in place.
    void runScript(const std::string& script);
    // What the script logged with Log, one entry per record, in order.
    std::vector<std::string> scriptLog() const;

    testing_support::FakeApplication settings;
    testing_support::LogCapture logs;
};

}  // namespace admintest
