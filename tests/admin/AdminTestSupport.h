#pragma once
// Administration runs in tests: packages built at test time (a layout and a
// script enciphered under a password, as a hub builds them), a run with the
// password typed and the dialog worked on while it is open, and control
// events delivered as the toolkit delivers them.

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/gui/GuiTest.h"

namespace admin_test {

// "mainDialog" with a text field the scripts write to ("statusText"), a
// button "applyButton", a button "wxID_CANCEL", two radio buttons "radioA"
// and "radioB", a choice "modeChoice" (items "fast", "slow") and a check
// box "enableCheck".
extern const char* const kTestDialog;

// The package a hub sends: the layout objects and the script, enciphered
// under the password.
std::string makePackage(const std::string& password, const std::string& script,
                        const std::string& dialogObjects = kTestDialog);
// Any plaintext, enciphered as a package is.
std::string encipherPackage(const std::string& password, const std::string& plain);

// `text` `count` times over (layouts and scripts of a size that matters).
std::string repeated(const std::string& text, std::size_t count);
// `bytes` bytes of text in words of four letters.
std::string words(std::size_t bytes);

// Sends a command event of the control, as the toolkit does: to the control
// first, then up to its dialog.
void sendControlEvent(wxWindow* control, wxEventType type, int value = 0,
                      const wxString& text = wxString());

template <class T>
T* findControl(wxDialog& dialog, const char* name) {
    return dynamic_cast<T*>(dialog.FindWindow(name));
}

class AdminTest : public testing_support::GuiTest {
protected:
    void SetUp() override;

    // One administration run of `package` with `typed` entered at the
    // prompt. `whileOpen` runs once the hub's dialog is on screen (the run
    // then ends by closing it); without it, the dialog must not open.
    void runAdministration(const std::string& package, const wxString& typed,
                           std::function<void(wxDialog&)> whileOpen = nullptr,
                           uint32_t connectionId = 7, const wxString& hubName = "SimHub",
                           wxWindow* parent = nullptr);
};

}  // namespace admin_test
