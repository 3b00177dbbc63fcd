// The yes/no questions the user meets in the window, each answered on the
// real box as a user answers it: the Yes or No button clicked with the
// mouse, Escape typed, the title bar's close button, or a key typed at once
// as the box opens (Return, a space, Alt+Y). Only Yes lets the asked-for
// action happen, and every box starts on No: a Return or a space typed
// before anything is chosen answers no.
//
// The program's parts are started as the window variant starts them,
// against a simulated hub in a process of its own whose device this client
// uses, with a client driver that reports a device attached.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

// After the message dialog it extends; it does not include it itself.
// clang-format off
#include <wx/generic/msgdlgg.h>
// clang-format on

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/Bus.h"
#include "core/Language.h"
#include "core/LocalApplication.h"
#include "core/payloads/IgnoreDevicePayload.h"
#include "core/records/AppExitRequestPayload.h"
#include "core/records/StartServerAdminPayload.h"
#include "gui/AskYesNo.h"
#include "gui/GUIController.h"
#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "tests/admin/AdminTestSupport.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/WindowWithSimHub.h"

using namespace testing_support;

namespace {

enum class Answer { Yes, No, Escape, CloseButton, Return, Space, AltY };

// The answers that choose Yes.
bool saysYes(Answer answer) {
    return answer == Answer::Yes || answer == Answer::AltY;
}

const char* nameOf(Answer answer) {
    switch (answer) {
        case Answer::Yes:
            return "Yes";
        case Answer::No:
            return "No";
        case Answer::Escape:
            return "Escape";
        case Answer::CloseButton:
            return "close button";
        case Answer::Return:
            return "Return at once";
        case Answer::Space:
            return "a space at once";
        case Answer::AltY:
            return "Alt+Y";
    }
    return "?";
}

// A click of the mouse on the box's button, through the display.
void clickOn(wxWindow* button) {
    ASSERT_NE(button, nullptr);
    wxUIActionSimulator user;
    user.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
    user.MouseClick();
}

// A key typed into the box as soon as it has the keyboard, before anything
// in it is chosen: with no window manager, the keyboard follows the pointer,
// which goes to the box's text.
void typeAtOnce(wxDialog& box, int key, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator user;
    const wxRect place = box.GetScreenRect();
    user.MouseMove(place.GetLeft() + place.GetWidth() / 2, place.GetTop() + 10);
    EXPECT_TRUE(pumpUntil([&box] { return box.IsActive(); })) << "the box has not the keyboard";
    user.Char(key, modifiers);
}

// The question box, answered on screen as the user does; its text is kept.
ExpectedModal answeredBy(Answer answer, wxString* text) {
    return expectModalShown<wxGenericMessageDialog>([answer, text](wxGenericMessageDialog& box) {
        *text = box.GetMessage();
        switch (answer) {
            case Answer::Yes:
                clickOn(box.FindWindow(wxID_YES));
                break;
            case Answer::No:
                clickOn(box.FindWindow(wxID_NO));
                break;
            case Answer::Escape:
                // With the keyboard on Yes, which Escape must not choose.
                EXPECT_TRUE(focusForTyping(box.FindWindow(wxID_YES)));
                wxUIActionSimulator().Char(WXK_ESCAPE);
                break;
            case Answer::CloseButton:
                EXPECT_TRUE(pressCloseButton(&box));
                break;
            // Return presses the focused button, else the default one; a
            // space only the focused one.
            case Answer::Return:
                typeAtOnce(box, WXK_RETURN);
                break;
            case Answer::Space:
                typeAtOnce(box, WXK_SPACE);
                break;
            case Answer::AltY:
                typeAtOnce(box, 'y', wxMOD_ALT);
                break;
        }
        EXPECT_TRUE(pumpUntil([&box] { return !box.IsModal(); })) << "the box stayed open";
        return wxID_CANCEL;  // only if it stayed open
    });
}

class QuestionsTest : public WindowWithSimHub {
protected:
    void SetUp() override {
        WindowWithSimHub::SetUp();
        ASSERT_NO_FATAL_FAILURE(startHub("SIM-Q", {"--devices", "1"}));
        ProgramStart program("questions-test", hub->address());
        // Quitting goes no further than its first step here (the test holds
        // it): the bound on the whole shut-down must not end the process.
        program.shutdownBound = std::chrono::hours(1);
        // One device attached, so that quitting asks first.
        program.attachedDevices = 1;
        ASSERT_NO_FATAL_FAILURE(startProgram(program));

        // This client uses the hub's device, as the user would with a
        // double-click.
        ASSERT_TRUE(pumpUntil([this] { return window->findDeviceItem(1, 1).IsOk(); }))
            << readFile(home.file("vnx.log"));
        useGroup(1, 1);
        ASSERT_TRUE(pumpUntil([this] {
            return text(window->findDeviceItem(1, 1)).EndsWith("(In use by you)");
        })) << readFile(home.file("vnx.log"));

        // What each Yes would set going is counted and held here (bound
        // last, these run first), so the next question finds the client as
        // the last one left it.
        for (int id : {EVT_HIDE_HUB, EVT_STOP_CLIENT_DRIVER, EVT_SET_DRIVER_DEBUG_LEVEL}) {
            gate.bind(id, [this, id](wxThreadEvent&) { ++held[id]; });
        }
        gate.bind(EVT_PERFORM_IGNORE_DEVICE, [this](wxThreadEvent& event) {
            event.Skip();  // the hub may hear it: nothing of the window changes
            ++held[EVT_PERFORM_IGNORE_DEVICE];
        });
    }

    void TearDown() override {
        if (app) {
            app->setExiting(false);
            app->debugMode = false;
        }
        gate.unbindAll();
        WindowWithSimHub::TearDown();
    }

    // The command of the hub item's context menu.
    void hideHub() {
        const wxTreeItemId hub = window->findConnectionItem(1);
        tree().UnselectAll();
        tree().SelectItem(hub);
        tree().SetFocusedItem(hub);
        wxCommandEvent command(wxEVT_MENU, XRCID("hideHubMenuItem"));
        command.SetEventObject(window->view().frame());
        window->view().frame()->GetEventHandler()->ProcessEvent(command);
    }

    // An administration run whose script asks one question and shows the
    // answer in its dialog (its log lines are held to a few a minute).
    void runScriptQuestion() {
        const std::string package =
            admin_test::makePackage("secret", R"(SetValue(TextCtrl("statusText"),
                      wxString(to_string(YesNoMsgBox("Go on with the script?")))))");
        StartServerAdminPayload start;
        start.connectionId = 1;
        start.hubName = "SimHub";
        start.setData(reinterpret_cast<const uint8_t*>(package.data()),
                      static_cast<uint32_t>(package.size()));
        postMessage(EVT_START_SERVER_ADMIN, start);
    }

    // The answers the script got, as its dialog showed them.
    size_t scriptAnswers(const std::string& answer) const {
        const auto found = scriptAnswered.find(answer);
        return found == scriptAnswered.end() ? 0 : found->second;
    }
    std::map<std::string, size_t> scriptAnswered;

    BusBindings gate;
    std::map<int, size_t> held;
};

TEST_F(QuestionsTest, OnlyYesLetsTheAskedForActionHappen) {
    struct Question {
        const char* name;
        const char* text;  // the start of the box's text
        std::function<void()> ask;
        std::function<size_t()> actions;  // how often its action was set going
        std::function<void()> undo;       // after a Yes, for the next row
        bool script;
    };
    const std::vector<Question> questions = {
        {"hide hub in use", "Devices of this hub are in use.", [this] { hideHub(); },
         [this] { return held[EVT_HIDE_HUB]; }, [] {}, false},
        {"quit in use", "You are currently using USB devices.",
         [] { postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(true)); },
         [this] { return held[EVT_STOP_CLIENT_DRIVER]; }, [this] { app->setExiting(false); },
         false},
        {"debug mode", "Debug mode will log USB messages",
         [] { postMessage(EVT_TOGGLE_DEBUG_MODE); },
         [this] { return held[EVT_SET_DRIVER_DEBUG_LEVEL]; }, [this] { app->debugMode = false; },
         false},
        {"ignore device", "Ignore all devices with VendorId/ProductId of 0x1234/0x5678",
         [] {
             IgnoreDevicePayload ignore;
             ignore.idVendor = 0x1234;
             ignore.idProduct = 0x5678;
             ignore.connectionId = 1;
             postMessage(EVT_IGNORE_DEVICE, ignore);
         },
         [this] { return held[EVT_PERFORM_IGNORE_DEVICE]; }, [] {}, false},
        {"administration script", "Go on with the script?", [this] { runScriptQuestion(); },
         [this] { return scriptAnswers("true"); }, [] {}, true},
    };
    for (const Question& q : questions) {
        for (Answer answer : {Answer::No, Answer::Escape, Answer::CloseButton, Answer::Return,
                              Answer::Space, Answer::AltY, Answer::Yes}) {
            SCOPED_TRACE(std::string(q.name) + ", " + nameOf(answer));
            const size_t before = q.actions();
            const size_t answersBefore = scriptAnswers("true") + scriptAnswers("false");
            wxString asked;
            {
                // The script's run asks its password first and shows its
                // dialog after the question.
                std::optional<ModalExpectations> modals;
                if (q.script) {
                    modals.emplace(std::initializer_list<ExpectedModal>{
                        expectModal<wxPasswordEntryDialog>([](wxPasswordEntryDialog& d) {
                            d.SetValue("secret");
                            return wxID_OK;
                        }),
                        answeredBy(answer, &asked), expectModal<wxDialog>([this](wxDialog& d) {
                            const auto* status =
                                admin_test::findControl<wxTextCtrl>(d, "statusText");
                            ++scriptAnswered[status ? status->GetValue().utf8_string() : ""];
                            return wxID_OK;
                        })});
                } else {
                    modals.emplace(
                        std::initializer_list<ExpectedModal>{answeredBy(answer, &asked)});
                }
                q.ask();
                EXPECT_TRUE(pumpUntil([&] { return modals->remaining() == 0; }));
            }
            settleWindows();
            EXPECT_TRUE(asked.StartsWith(q.text)) << asked;
            // The script goes on with the answer it got.
            if (q.script) {
                EXPECT_TRUE(pumpUntil([&] {
                    return scriptAnswers("true") + scriptAnswers("false") > answersBefore;
                }));
            }
            EXPECT_EQ(q.actions() > before, saysYes(answer));
            if (saysYes(answer))
                q.undo();
        }
    }
}

// Under a C locale the toolkit's own button labels are English; the
// question's buttons speak the window's language.
class QuestionBoxTest : public GuiTest {};

TEST_F(QuestionBoxTest, ItsButtonsSpeakTheWindowsLanguage) {
    const struct {
        const char* language;
        const char* yes;
        const char* no;
    } cases[] = {
        {"EN-US", "&Yes", "&No"},
        {"DE-DE", "&Ja", "&Nein"},
        {"FR-FR", "&Oui", "&Non"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setLanguage(c.language);
        wxString yes;
        wxString no;
        {
            ModalExpectations modals{
                expectModalShown<wxGenericMessageDialog>([&](wxGenericMessageDialog& box) {
                    yes = box.FindWindow(wxID_YES)->GetLabel();
                    no = box.FindWindow(wxID_NO)->GetLabel();
                    if (std::string(c.language) == "DE-DE")
                        saveScreenshot(&box, "question-box-german");
                    return wxID_NO;
                })};
            EXPECT_FALSE(
                askYesNo(getLanguageString("HIDE_HUB_IN_USE_QUESTION"), wxICON_QUESTION, nullptr));
        }
        EXPECT_EQ(yes, c.yes);
        EXPECT_EQ(no, c.no);
    }
    setLanguage("EN-US");
}

}  // namespace
