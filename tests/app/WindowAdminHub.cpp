#include "tests/app/WindowAdminHub.h"

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"
#include "tests/support/simhub/SimHubAdmin.h"

namespace app_test {

const char* const kAdminPassword = "hub admin";

std::string closeDialogLayout(const std::string& title) {
    const char* const before = R"(
<object class="wxDialog" name="mainDialog">
  <title>)";
    const char* const after = R"(</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxButton" name="close"><label>Close</label></object></object>
  </object>
</object>)";
    return before + title + after;
}

simhub::SimHubOptions adminHubOptions(const std::string& serial, const std::string& name,
                                      const std::string& dialogObjects, const std::string& script) {
    simhub::SimHubOptions options;
    options.serial = serial;
    options.name = name;
    options.remoteAdmin = true;
    options.admin.password = kAdminPassword;
    options.admin.document = simhub::adminDocument(dialogObjects, script);
    return options;
}

void typeAdminPassword(DisplayWindows& windows, const std::string& log) {
    const std::string prompt = windows.waitForNew("^Enter Password$");
    ASSERT_NE(prompt, "") << testing_support::readFile(log);
    windows.type(prompt, kAdminPassword);
    windows.press(prompt, "Return");
}

}  // namespace app_test
