#pragma once
// A simulated hub that administers itself through the built window: its
// package, enciphered under the administrator password, and that password
// typed by the user into the window's prompt once the package has come.

#include <string>

#include "tests/app/DisplayWindows.h"
#include "tests/support/simhub/SimHubOptions.h"

namespace app_test {

// The administrator password of these hubs.
extern const char* const kAdminPassword;

// The package's dialog objects: the "mainDialog", titled as given, with one
// button "Close".
std::string closeDialogLayout(const std::string& title);

// A hub with this serial and name that offers administration: a package of
// the dialog objects and the script, enciphered under kAdminPassword.
simhub::SimHubOptions adminHubOptions(const std::string& serial, const std::string& name,
                                      const std::string& dialogObjects, const std::string& script);

// The window asks for the password of a package that came; the user types
// it and confirms, again until the prompt has taken it.
void typeAdminPassword(DisplayWindows& windows, const std::string& log);

}  // namespace app_test
