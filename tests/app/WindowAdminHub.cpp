#include "tests/app/WindowAdminHub.h"

#include <gtest/gtest.h>

#include <chrono>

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
    // A hub's prompt that comes while the user is at the keyboard takes no
    // key in its first second on screen: the user reads it a little longer
    // before typing, and types again what it did not take.
    const char* read = "1.2";
    ASSERT_TRUE(testing_support::waitUntil([&] {
        windows.enter(prompt, kAdminPassword, read);
        read = "0";
        return windows.waitUntilGone(prompt, std::chrono::milliseconds(500));
    })) << testing_support::readFile(log);
}

}  // namespace app_test
