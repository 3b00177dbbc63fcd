// Messages the window answers itself: single boxes (one at a time), the
// message list, the device password, the latency window, About, refresh and
// the administration offer.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>
// After msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Language.h"
#include "core/TextCut.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/records/LookupStateControlEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/RecordStates.h"
#include "core/records/RequestDevicePasswordPayload.h"
#include "core/records/StartServerAdminPayload.h"
#include "gui/LatencyGraph.h"
#include "gui/MainWindowView.h"
#include "gui/MessageBoxText.h"
#include "gui/SaveablePasswordDialog.h"
#include "gui/SortedTreeCtrl.h"
#include "gui/StatisticsViewer.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gui/UnderAManager.h"
#include "tests/support/gui/WindowManager.h"

using namespace testing_support;

namespace {

// A hub's request for a device's password, as the core posts it.
void askDevicePassword(uint32_t address, uint16_t connectionId) {
    RequestDevicePasswordPayload ask;
    ask.address = address;
    ask.connectionId = connectionId;
    postMessage(EVT_REQUEST_DEVICE_PASSWORD, ask);
}

class MessageBoxesTest : public WindowCommandsTest {
protected:
    static void box(int id, const wxString& text, long style) {
        postMessage(id, MessageBoxEvent(text, style));
    }
    wxListCtrl* list() { return XRCCTRL(*view().messageList(), "mainListCtrl", wxListCtrl); }
    std::vector<std::pair<wxString, int>> rows() {
        std::vector<std::pair<wxString, int>> out;
        for (long i = 0; i < list()->GetItemCount(); ++i) {
            wxListItem item;
            item.SetId(i);
            item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
            list()->GetItem(item);
            out.emplace_back(item.GetText(), item.GetImage());
        }
        return out;
    }
};

// --- Single boxes ---

TEST_F(MessageBoxesTest, ASingleBoxShowsTheTextWithItsStyleAndTheProgramsCaption) {
    wxString text;
    wxString caption;
    long style = 0;
    {
        ModalExpectations modals{
            expectModal<wxGenericMessageDialog>([&](wxGenericMessageDialog& d) {
                text = d.GetMessage();
                caption = d.GetCaption();
                style = d.GetMessageDialogStyle();
                EXPECT_EQ(d.GetParent(), nullptr);
                return wxID_OK;
            }),
        };
        box(EVT_DISPLAY_SINGLE_MESSAGE_BOX, "Notice from hub\x1b]0;x\nsecond line", 2052);
        pumpPending();
    }
    EXPECT_EQ(text, "Notice from hub?]0;x\nsecond line");
    EXPECT_EQ(caption, "Varnexa Manager");
    EXPECT_EQ(style & (wxOK | wxICON_INFORMATION), wxOK | wxICON_INFORMATION);
}

// (A generic message box passes the modal hook twice, so the tests answer
// boxes before they show; the answer runs inside the box's ShowModal, where
// the box's own modal loop would dispatch the bus.)
TEST_F(MessageBoxesTest, BoxesArrivingWhileOneIsOpenWaitAndComeOneAtATime) {
    std::vector<wxString> shown;
    size_t waitingInside = 0;
    {
        ModalExpectations modals{
            expectModal<wxGenericMessageDialog>([&](wxGenericMessageDialog& d) {
                shown.push_back(d.GetMessage());
                // Two more arrive while this one is open.
                box(EVT_DISPLAY_SINGLE_MESSAGE_BOX, "second", 516);
                box(EVT_DISPLAY_SINGLE_MESSAGE_BOX, "third", 260);
                pumpPending();
                waitingInside = shown.size();  // none of them opened meanwhile
                return wxID_OK;
            }),
            expectModal<wxGenericMessageDialog>([&](wxGenericMessageDialog& d) {
                shown.push_back(d.GetMessage());
                return wxID_OK;
            }),
            expectModal<wxGenericMessageDialog>([&](wxGenericMessageDialog& d) {
                shown.push_back(d.GetMessage());
                return wxID_OK;
            }),
        };
        box(EVT_DISPLAY_SINGLE_MESSAGE_BOX, "first", 516);
        pumpPending();
        EXPECT_EQ(modals.remaining(), 0u);
    }
    EXPECT_EQ(waitingInside, 1u);
    EXPECT_EQ(shown, (std::vector<wxString>{"first", "second", "third"}));
}

TEST_F(MessageBoxesTest, AShutDownInsideADialogEndsItAndShowsNothingThatWaits) {
    feed(hubRecord());
    bool resumed = false;
    MessageRecorder recorder({EVT_SEND_DEVICE_PASSWORD});
    {
        ModalExpectations modals{
            // The password dialog on screen; a box arrives and waits; then
            // the application's shut-down asks the window first.
            expectModalShown<wxDialog>([&](wxDialog& d) {
                XRCCTRL(d, "passwordTextCtrl", wxTextCtrl)->SetValue("typed");
                box(EVT_DISPLAY_SINGLE_MESSAGE_BOX, "waiting", 516);
                pumpPending();
                EXPECT_FALSE(window->readyToStop([&] { resumed = true; }));
                EXPECT_FALSE(d.IsModal());  // ended with Cancel
                return wxID_CANCEL;
            }),
        };
        askDevicePassword(11, 7);
        pumpPending();
    }
    EXPECT_TRUE(pumpUntil([&] { return resumed; }));
    EXPECT_EQ(recorder.count(EVT_SEND_DEVICE_PASSWORD), 0u);
    // The shut-down goes on from the main loop: stop and delete, with nothing
    // of the window left on the stack.
    window->stop();
    window.reset();
    settleWindows();
}

// --- The message list ---

TEST_F(MessageBoxesTest, TheFirstMessageBuildsAndShowsTheListLaterOnesAddRows) {
    EXPECT_FALSE(view().messageListBuilt());
    box(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, "There was an error unsharing this device", 516);
    pumpPending();
    ASSERT_TRUE(view().messageListBuilt());
    EXPECT_TRUE(waitShown(view().messageList()));
    EXPECT_EQ(view().messageList()->GetTitle(), "Varnexa Manager");
    EXPECT_EQ(view().messageListRows(), 1);
    EXPECT_FALSE(view().messageListShowPending());
    ASSERT_EQ(list()->GetColumnCount(), 1);
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    list()->GetColumn(0, column);
    EXPECT_EQ(column.GetText(), "Message");

    box(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, "Hub notice\nwith a break\x07", 2052);
    box(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, "A warning", 260);
    box(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, "Both bits", 0x200 | 0x100 | wxOK);
    // A burst's rows come with the list's next batch.
    EXPECT_TRUE(pumpUntil([&] { return view().messageListRows() == 4; }));
    EXPECT_EQ(rows(), (std::vector<std::pair<wxString, int>>{
                          {"There was an error unsharing this device", 0},
                          {"Hub notice with a break?", 2},
                          {"A warning", 1},
                          {"Both bits", 0},
                      }));
    EXPECT_NE(list()->GetImageList(wxIMAGE_LIST_SMALL), nullptr);
    EXPECT_EQ(list()->GetImageList(wxIMAGE_LIST_SMALL)->GetImageCount(), 3);
    saveScreenshot(view().messageList(), "message-list");
}

// A German row longer than the list's first width: the window grows to show
// it whole, and its column holds the whole text beside its icon.
TEST_F(MessageBoxesTest, ALongRowOfAGermanWindowIsShownWhole) {
    setLanguage("DE-DE");
    const wxString row = wxString::Format(getLanguageString("DEVICE_PASSWORD_REFUSED_MSG"),
                                          "\"Scanner 3000 (VX02)\"");
    box(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, row, 516);
    pumpPending();
    ASSERT_TRUE(waitShown(view().messageList()));
    settleWindows();
    const int text = list()->GetTextExtent(row).GetWidth();
    // The icon, its margin and the text fit in the column, and the column in
    // the list's visible width.
    EXPECT_GE(list()->GetColumnWidth(0), text + 24) << row;
    EXPECT_LE(list()->GetColumnWidth(0), list()->GetClientSize().GetWidth());
    saveScreenshot(view().messageList(), "message-list-german");
    setLanguage("EN-US");
}

TEST_F(MessageBoxesTest, OkEmptiesAndHidesTheListAndTheNextMessageStartsAgain) {
    box(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, "one", 516);
    box(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, "two", 516);
    pumpPending();
    ASSERT_TRUE(waitShown(view().messageList()));
    ASSERT_TRUE(pumpUntil([&] { return view().messageListRows() == 2; }));
    click(XRCCTRL(*view().messageList(), "okButton", wxButton));
    EXPECT_FALSE(view().messageList()->IsShown());
    EXPECT_EQ(view().messageListRows(), 0);
    EXPECT_EQ(list()->GetItemCount(), 0);
    EXPECT_TRUE(view().messageListShowPending());

    box(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, "three", 260);
    pumpPending();
    EXPECT_TRUE(waitShown(view().messageList()));
    EXPECT_EQ(rows(), (std::vector<std::pair<wxString, int>>{{"three", 1}}));
}

TEST_F(MessageBoxesTest, TheListsCloseButtonDoesWhatOkDoes) {
    box(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, "one", 516);
    pumpPending();
    ASSERT_TRUE(waitShown(view().messageList()));
    view().messageList()->Close();  // the title bar's close button
    settleWindows();
    EXPECT_FALSE(view().messageList()->IsShown());
    EXPECT_EQ(view().messageListRows(), 0);
    EXPECT_EQ(list()->GetItemCount(), 0);
    box(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, "two", 516);
    pumpPending();
    EXPECT_TRUE(waitShown(view().messageList()));  // shown again, not filling a hidden list
    EXPECT_EQ(view().messageListRows(), 1);
}

// --- Texts longer than anyone reads ---

// A hub's text of any length is cut as it comes in, before a box, a waiting
// box, a row of the list or the log keeps it: what is kept is the text's
// start within its bound, marked, and the rest is gone.
TEST_F(MessageBoxesTest, AnOversizedTextIsCutBeforeABoxARowOrTheQueueKeepsIt) {
    wxString text;
    while (text.length() < 2 * kBoxTextLimit)
        text += "The hub has a great deal to say about its maintenance. ";
    text += "TAIL";
    const wxString mark = wxString::FromUTF8(kCutMarkUtf8);
    const wxString cut = text.Left(kBoxTextLimit) + mark;
    // The box is given the cut text whole; it breaks lines where it lays
    // them out.
    const wxString inBox = messageBoxText(cut);
    const wxString inRow = text.Left(1024) + mark;
    const wxString notice = "More messages arrived while others were waiting: they are listed here";
    const struct {
        const char* what;
        int id;
        bool behindAnOpenBox;
        int count;
        std::vector<wxString> boxes;
        std::vector<wxString> rows;
    } cases[] = {
        {"a single box", EVT_DISPLAY_SINGLE_MESSAGE_BOX, false, 1, {inBox}, {}},
        {"a coalescable box", EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, false, 1, {}, {inRow}},
        {"queued behind an open box", EVT_DISPLAY_SINGLE_MESSAGE_BOX, true, 1, {"open", inBox}, {}},
        // Two may wait; the third becomes a row and a log line.
        {"a row for a box that may not wait",
         EVT_DISPLAY_SINGLE_MESSAGE_BOX,
         true,
         3,
         {"open", inBox, inBox},
         {notice, inRow}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        std::vector<wxString> shown;
        // One scope a box: they are met in order.
        std::vector<std::unique_ptr<ModalExpectations>> modals;
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            modals.push_back(
                std::make_unique<ModalExpectations>(std::initializer_list<ExpectedModal>{
                    expectModal<wxGenericMessageDialog>([&, i](wxGenericMessageDialog& d) {
                        shown.push_back(d.GetMessage());
                        if (i == 0 && c.behindAnOpenBox) {
                            for (int n = 0; n < c.count; ++n)
                                box(c.id, text, 2052);
                            pumpPending();
                        }
                        return wxID_OK;
                    })}));
        }
        if (c.behindAnOpenBox) {
            box(EVT_DISPLAY_SINGLE_MESSAGE_BOX, "open", 2052);
        } else {
            box(c.id, text, 2052);
        }
        pumpPending();
        modals.clear();
        // Rows behind the boxes reach the list once the boxes are done.
        EXPECT_TRUE(pumpUntil([&] { return view().messageListWaiting() == 0; }));
        EXPECT_EQ(shown, c.boxes);
        std::vector<wxString> texts;
        if (view().messageListBuilt()) {
            for (const auto& row : rows())
                texts.push_back(row.first);
        }
        EXPECT_EQ(texts, c.rows);
        EXPECT_FALSE(log.contains("TAIL")) << log.text();
        if (!c.rows.empty() && c.id == EVT_DISPLAY_SINGLE_MESSAGE_BOX) {
            EXPECT_TRUE(log.contains(cut));
        }
        if (view().messageListBuilt())
            click(XRCCTRL(*view().messageList(), "okButton", wxButton));
    }
}

// What the user sees of a cut text: a box, and a row ending in the mark.
// A failure is logged where it happens; when its box may not wait and
// becomes a row, the row is not logged a second time. A hub's message that
// becomes a row is.
TEST_F(MessageBoxesTest, ARowForAFailureTheLogHoldsIsNotLoggedAgain) {
    for (const bool inLog : {true, false}) {
        SCOPED_TRACE(inLog ? "a failure logged already" : "a hub's message");
        LogCapture log;
        ModalExpectations modals{
            expectModal<wxGenericMessageDialog>([&](wxGenericMessageDialog&) {
                // Two may wait behind the open box; the third becomes a row.
                for (int n = 1; n <= 3; ++n) {
                    MessageBoxEvent failure(wxString::Format("Failure %d", n), kErrorBoxStyle);
                    failure.inLog = inLog;
                    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, failure);
                }
                pumpPending();
                return wxID_OK;
            }),
            expectMessageBox(wxID_OK),
            expectMessageBox(wxID_OK),
        };
        box(EVT_DISPLAY_SINGLE_MESSAGE_BOX, "open", 2052);
        pumpPending();
        EXPECT_TRUE(pumpUntil([&] { return view().messageListWaiting() == 0; }));
        ASSERT_TRUE(view().messageListBuilt());
        EXPECT_EQ(rows().back().first, "Failure 3");
        EXPECT_EQ(log.contains("Failure 3"), !inLog) << log.text();
        click(XRCCTRL(*view().messageList(), "okButton", wxButton));
    }
}

TEST_F(MessageBoxesTest, ScreenshotsOfABoxAndARowWithACutText) {
    wxString text;
    while (text.length() < 2 * kShownTextLimit)
        text += "The hub has a great deal to say about its maintenance. ";
    {
        ModalExpectations modals{
            expectModalShown<wxGenericMessageDialog>([&](wxGenericMessageDialog& d) {
                // Whole on the screen: the text scrolls within the box.
                EXPECT_TRUE(wxDisplay(&d).GetClientArea().Contains(d.GetScreenRect()));
                saveScreenshot(&d, "message-box-cut-text");
                return wxID_OK;
            }),
        };
        box(EVT_DISPLAY_SINGLE_MESSAGE_BOX, text, 2052);
        pumpPending();
    }
    box(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, "A short notice", 2052);
    box(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, text, 516);
    pumpPending();
    ASSERT_TRUE(waitShown(view().messageList()));
    ASSERT_TRUE(pumpUntil([&] { return view().messageListRows() == 2; }));
    // The column is fitted to the rows once the burst is handled: the cut
    // row's whole text can be scrolled to.
    const wxString cutRow = rows().back().first;
    EXPECT_TRUE(cutRow.EndsWith(wxString::FromUTF8(kCutMarkUtf8))) << cutRow;
    EXPECT_GE(list()->GetColumnWidth(0), list()->GetTextExtent(cutRow).GetWidth());
    saveScreenshot(view().messageList(), "message-list-cut-text");
}

// --- The device password ---

struct PasswordAnswer {
    const char* typed;
    bool save;
    int code;
};

class DevicePasswordTest : public MessageBoxesTest {
protected:
    // The prompts are of devices of hub 7, which the window shows logged in.
    void SetUp() override {
        MessageBoxesTest::SetUp();
        if (!HasFatalFailure())
            feed(hubRecord());
    }

    // Posts the request and answers the dialog; returns the messages posted.
    std::vector<RecordedMessage> request(const PasswordAnswer& answer) {
        recorder.clear();
        {
            ModalExpectations modals{
                expectModal<wxDialog>([&](wxDialog& d) {
                    EXPECT_EQ(d.GetTitle(), "Please enter the password to use this device");
                    XRCCTRL(d, "passwordTextCtrl", wxTextCtrl)->SetValue(answer.typed);
                    XRCCTRL(d, "saveCheckBox", wxCheckBox)->SetValue(answer.save);
                    return answer.code;
                }),
            };
            askDevicePassword(11, 7);
            pumpPending();
        }
        pumpPending();
        return recorder.all();
    }

    // One for the whole test: binding and unbinding on the application
    // object between messages trips a toolkit assertion in its handler table.
    MessageRecorder recorder{{EVT_PRESAVE_DEVICE_PASSWORD, EVT_SEND_DEVICE_PASSWORD}};
};

// The prompt's title, the German one the longest, fits in its title bar:
// the dialog is as wide as the title in bold type and the title bar's
// buttons beside it.
TEST_F(DevicePasswordTest, ThePromptsTitleFitsItsTitleBar) {
    for (const char* language : {"EN-US", "DE-DE"}) {
        SCOPED_TRACE(language);
        setLanguage(language);
        const wxString title = getLanguageString("ENTER_PASSWORD");
        int width = 0;
        int needed = 0;
        {
            ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
                EXPECT_EQ(d.GetTitle(), title);
                const wxFont bold = d.GetFont().Bold();
                d.GetTextExtent(title, &needed, nullptr, nullptr, nullptr, &bold);
                width = d.GetSize().GetWidth();
                saveScreenshot(&d, std::string("device-password-") + language);
                return wxID_CANCEL;
            })};
            askDevicePassword(11, 7);
            pumpUntil([&] { return modals.remaining() == 0; });
        }
        settleWindows();
        // Some 100 pixels for the title bar's icon and buttons.
        EXPECT_GE(width, needed + 100) << title;
    }
    setLanguage("EN-US");
}

// The same under a window manager, as users have it: the manager draws the
// title in its own title bar, and the toolkit learns how large the manager's
// frames are only once the first window of a kind is on screen. The first
// prompt of the process is the first window the manager frames here.
using DevicePasswordUnderAManagerTest = UnderAManager<DevicePasswordTest>;

TEST_F(DevicePasswordUnderAManagerTest, TheFirstPromptIsAsWideAsItsTitleAsLaterOnesAre) {
    const wxString title = getLanguageString("ENTER_PASSWORD");
    std::vector<int> widths;
    for (int prompt = 1; prompt <= 2; ++prompt) {
        SCOPED_TRACE(prompt);
        ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
            // Judged as framed by the manager, once the program knows the
            // frame and has answered it.
            EXPECT_TRUE(pumpUntil([&] {
                const wxRect placed = placedFrame(&d);
                return d.m_decorSize.top > 0 && !placed.IsEmpty() &&
                       placed.GetSize() == d.GetSize();
            })) << "never framed";
            settleWindows();
            const wxRect placed = placedFrame(&d);
            widths.push_back(placed.GetWidth());
            int needed = 0;
            const wxFont bold = d.GetFont().Bold();
            d.GetTextExtent(title, &needed, nullptr, nullptr, nullptr, &bold);
            // Some 100 pixels for the title bar's icon and buttons.
            EXPECT_GE(placed.GetWidth(), needed + 100) << "the title needs " << needed;
            EXPECT_GE(placed.GetWidth(), 350);
            saveScreenshotOfArea(placed,
                                 "device-password-under-a-manager-" + std::to_string(prompt));
            click(XRCCTRL(d, "cancelButton", wxButton));
            return wxID_CANCEL;
        })};
        askDevicePassword(11, 7);
        pumpUntil([&] { return modals.remaining() == 0; });
        settleWindows();
    }
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_EQ(widths[0], widths[1]);
}

TEST_F(DevicePasswordTest, TheAnswerIsSentAndSavedOnlyWhenAskedInThatOrder) {
    const struct {
        PasswordAnswer answer;
        std::vector<int> posted;
        const char* password;
    } cases[] = {
        {{"s3cret", false, wxID_OK}, {EVT_SEND_DEVICE_PASSWORD}, "s3cret"},
        {{"s3cret", true, wxID_OK},
         {EVT_PRESAVE_DEVICE_PASSWORD, EVT_SEND_DEVICE_PASSWORD},
         "s3cret"},
        {{" spaced ", false, wxID_OK}, {EVT_SEND_DEVICE_PASSWORD}, " spaced "},  // as typed
        {{"s3cret", true, wxID_CANCEL}, {}, ""},
        {{"", true, wxID_OK}, {}, ""},  // OK on an empty field is a refusal
    };
    for (const auto& c : cases) {
        LogCapture log;
        const std::vector<RecordedMessage> posted = request(c.answer);
        std::vector<int> ids;
        for (const RecordedMessage& m : posted) {
            ids.push_back(m.id);
            const auto payload = m.payload<AddressConnIdStringPayload>();
            EXPECT_EQ(payload.address, 11u);
            EXPECT_EQ(payload.connectionId, 7);
            EXPECT_EQ(payload.string, c.password);
        }
        EXPECT_EQ(ids, c.posted) << c.answer.typed << " save " << c.answer.save;
        // The password reaches no log line.
        if (*c.answer.typed) {
            EXPECT_FALSE(log.contains(c.answer.typed)) << log.text();
        }
    }
}

TEST_F(DevicePasswordTest, OkIsTheDefaultButtonAndTheButtonsEndTheDialog) {
    {
        ModalExpectations modals{
            expectModalShown<wxDialog>([&](wxDialog& d) {
                auto* ok = XRCCTRL(d, "okButton", wxButton);
                EXPECT_EQ(d.GetDefaultItem(), ok);
                EXPECT_TRUE(XRCCTRL(d, "passwordTextCtrl", wxTextCtrl)->HasFlag(wxTE_PASSWORD));
                XRCCTRL(d, "passwordTextCtrl", wxTextCtrl)->SetValue("typed");
                XRCCTRL(d, "saveCheckBox", wxCheckBox)->SetValue(true);
                // Both controls fit in the dialog as it opens.
                for (const char* name :
                     {"passwordTextCtrl", "saveCheckBox", "okButton", "cancelButton"}) {
                    const wxRect inside(wxPoint(0, 0), d.GetClientSize());
                    wxWindow* control = d.FindWindow(XRCID(name));
                    EXPECT_TRUE(inside.Contains(control->GetRect())) << name;
                }
                saveScreenshot(&d, "device-password");
                click(ok);
                return wxID_OK;
            }),
        };
        askDevicePassword(3, 7);
        pumpPending();
    }
    ASSERT_TRUE(recorder.waitFor(EVT_SEND_DEVICE_PASSWORD));
    ASSERT_EQ(recorder.all().size(), 2u);
    EXPECT_EQ(recorder.all()[0].id, EVT_PRESAVE_DEVICE_PASSWORD);

    // The Cancel button ends it with nothing sent, the box ticked or not.
    recorder.clear();
    {
        ModalExpectations modals{
            expectModalShown<wxDialog>([&](wxDialog& d) {
                XRCCTRL(d, "passwordTextCtrl", wxTextCtrl)->SetValue("typed");
                XRCCTRL(d, "saveCheckBox", wxCheckBox)->SetValue(true);
                click(XRCCTRL(d, "cancelButton", wxButton));
                return wxID_CANCEL;
            }),
        };
        askDevicePassword(11, 7);
        pumpPending();
    }
    pumpPending();
    EXPECT_TRUE(recorder.all().empty());
}

TEST_F(DevicePasswordTest, ARequestWhileABoxIsOpenWaitsForIt) {
    std::vector<std::string> order;
    {
        ModalExpectations modals{
            expectModal<wxGenericMessageDialog>([&](wxGenericMessageDialog&) {
                order.push_back("box");
                askDevicePassword(11, 7);
                pumpPending();
                return wxID_OK;
            }),
            expectModal<wxDialog>([&](wxDialog& d) {
                order.push_back(d.GetTitle().ToStdString());
                return wxID_CANCEL;
            }),
        };
        box(EVT_DISPLAY_SINGLE_MESSAGE_BOX, "open", 516);
        pumpPending();
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"box", "Please enter the password to use this device"}));
}

// A prompt whose hub's connection has ended by the time it would show (it
// waited behind a box) is not shown, and one line names the hub; a password
// typed while the hub went is sent nowhere, and a box tells the user so.
TEST_F(DevicePasswordTest, APromptOfAHubThatWentIsDroppedAndSendsNothing) {
    LogCapture log;
    {
        ModalExpectations modals{
            expectModal<wxGenericMessageDialog>([&](wxGenericMessageDialog&) {
                askDevicePassword(11, 7);
                pumpPending();
                feed(hubRecord(7, stateValue(ConnectionPhase::Ended)));
                return wxID_OK;
            }),
        };
        box(EVT_DISPLAY_SINGLE_MESSAGE_BOX, "open", 516);
        pumpPending();
    }
    pumpPending();
    feed(hubRecord(8));
    const wxString told =
        "The hub VX02-Hub (hub7.example:18574) is gone: the password prompt for device 12 was "
        "closed, and no password was sent.";
    wxString shown;
    {
        ModalExpectations modals{expectModal<wxDialog>([&](wxDialog& d) {
                                     XRCCTRL(d, "passwordTextCtrl", wxTextCtrl)->SetValue("typed");
                                     feed(hubRecord(8, stateValue(ConnectionPhase::Closing)));
                                     return wxID_OK;
                                 }),
                                 expectMessageBox(wxID_OK, &shown)};
        askDevicePassword(12, 8);
        pumpUntil([&] { return modals.remaining() == 0; });
    }
    pumpPending();
    EXPECT_TRUE(recorder.all().empty());
    EXPECT_EQ(shown, told);
    EXPECT_TRUE(log.contains(
        "The password prompt for device 11 was dropped: the hub VX02-Hub (hub7.example:18574) "
        "is gone"))
        << log.text();
    EXPECT_TRUE(log.contains(told)) << log.text();
}

// A prompt names its device; a device already asked for, its prompt open or
// waiting, is not asked for twice, and is asked again once that prompt is
// done with.
TEST_F(DevicePasswordTest, EachDeviceIsAskedForOnceAtATime) {
    feed(hubRecord());
    feed(groupRecord(1));
    for (uint32_t address : {11u, 12u}) {
        DeviceEvent device = deviceRecord(address, 1);
        device.product = wxString::Format("Device %u", address);
        feed(device);
    }
    const auto ask = [](uint32_t address) {
        RequestDevicePasswordPayload request;
        request.address = address;
        request.connectionId = 7;
        postMessage(EVT_REQUEST_DEVICE_PASSWORD, request);
    };
    std::vector<wxString> asked;
    const auto prompt = [&asked] {
        return expectModal<wxDialog>([&asked](wxDialog& d) {
            asked.push_back(XRCCTRL(d, "promptText", wxStaticText)->GetLabelText());
            return wxID_CANCEL;
        });
    };
    {
        ModalExpectations modals{
            expectModal<wxGenericMessageDialog>([&](wxGenericMessageDialog&) {
                ask(11);
                ask(12);
                ask(11);
                pumpPending();
                return wxID_OK;
            }),
            prompt(),
            prompt(),
        };
        box(EVT_DISPLAY_SINGLE_MESSAGE_BOX, "open", 516);
        pumpPending();
    }
    {
        ModalExpectations modals{prompt()};
        ask(11);
        pumpPending();
    }
    const wxString text = "Please enter the password to use this device\n";
    EXPECT_EQ(asked,
              (std::vector<wxString>{text + "Device 11 (VX02-Hub)", text + "Device 12 (VX02-Hub)",
                                     text + "Device 11 (VX02-Hub)"}));
}

// --- Latency window, About, refresh, administration ---

TEST_F(MessageBoxesTest, OneLatencyWindowAtATimeAndANewOneAfterItCloses) {
    postMessage(EVT_SHOW_LATENCY_GRAPH);
    postMessage(EVT_SHOW_LATENCY_GRAPH);
    pumpPending();
    StatisticsViewer* first = view().latencyWindow();
    ASSERT_NE(first, nullptr);
    int viewers = 0;
    for (wxWindow* w : wxTopLevelWindows)
        viewers += dynamic_cast<StatisticsViewer*>(w) != nullptr;
    EXPECT_EQ(viewers, 1);
    first->Close();
    EXPECT_EQ(view().latencyWindow(), nullptr);
    settleWindows();
    postMessage(EVT_SHOW_LATENCY_GRAPH);
    pumpPending();
    EXPECT_NE(view().latencyWindow(), nullptr);
}

// The statistics window closes with Escape as with its title bar's close
// button: it goes, and Ctrl+L typed in the main window opens a new one.
TEST_F(MessageBoxesTest, EscapeClosesTheLatencyWindowAsItsCloseButtonDoes) {
    view().frame()->Show();
    ASSERT_TRUE(waitShown(view().frame()));
    const auto openByKeyboard = [this]() -> StatisticsViewer* {
        EXPECT_TRUE(focusForTyping(&tree()));
        wxUIActionSimulator().Char('l', wxMOD_CONTROL);
        EXPECT_TRUE(pumpUntil([this] { return view().latencyWindow() != nullptr; }))
            << "Ctrl+L opened nothing";
        StatisticsViewer* viewer = view().latencyWindow();
        EXPECT_TRUE(viewer && waitShown(viewer));
        return viewer;
    };
    const auto viewers = [] {
        int count = 0;
        for (wxWindow* w : wxTopLevelWindows)
            count += dynamic_cast<StatisticsViewer*>(w) != nullptr;
        return count;
    };
    const struct {
        const char* what;
        std::function<void(StatisticsViewer*)> close;
    } closings[] = {
        {"Escape",
         [](StatisticsViewer* viewer) {
             EXPECT_TRUE(focusForTyping(viewer->graph()));
             wxUIActionSimulator().Char(WXK_ESCAPE);
         }},
        {"close button", [](StatisticsViewer* viewer) { EXPECT_TRUE(pressCloseButton(viewer)); }},
    };
    for (const auto& c : closings) {
        SCOPED_TRACE(c.what);
        StatisticsViewer* viewer = openByKeyboard();
        ASSERT_NE(viewer, nullptr);
        c.close(viewer);
        EXPECT_TRUE(pumpUntil([this] { return view().latencyWindow() == nullptr; }))
            << "still open";
        settleWindows();
        EXPECT_EQ(viewers(), 0) << "closed but not destroyed";
    }
    ASSERT_NE(openByKeyboard(), nullptr);
    EXPECT_EQ(viewers(), 1);
    saveScreenshot(view().latencyWindow(), "statistics-opened-again");
}

TEST_F(MessageBoxesTest, AboutShowsTheProgramAndVersionWhateverTheLanguage) {
    wxString application;
    wxString description;
    for (int round = 0; round < 2; ++round) {  // a second About builds a new dialog
        ModalExpectations modals{
            expectModalShown<wxDialog>([&](wxDialog& d) {
                application = XRCCTRL(d, "applicationLabel", wxStaticText)->GetLabel();
                description = XRCCTRL(d, "descriptionLabel", wxStaticText)->GetLabel();
                EXPECT_EQ(XRCCTRL(d, "descriptionLabel1", wxStaticText)->GetLabel(), "");
                EXPECT_EQ(d.GetParent(), view().frame());
                if (round == 0)
                    saveScreenshot(&d, "about");
                click(XRCCTRL(d, "wxID_OK", wxButton));
                return wxID_OK;
            }),
        };
        command("menuItemAbout");
        pumpPending();
    }
    EXPECT_EQ(application, wxString::FromUTF8("Varnexa\xC2\xAE Manager"));
    EXPECT_EQ(description, "Manager Version 3.1.20.1");
}

TEST_F(MessageBoxesTest, RefreshDropsEndedHubsAndAsksEveryFinderAgain) {
    for (int32_t state : {1, 2, 3, 4, 5, 6})
        feed(hubRecord(uint16_t(state), state));
    feed(groupRecord(1, 1, true, 5));
    EXPECT_EQ(view().status(1), "1 Hub active, 6 total");
    MessageRecorder recorder({EVT_LOOKUP_STATE_CONTROL, EVT_REFRESH});
    postMessage(EVT_REFRESH);
    ASSERT_TRUE(recorder.waitFor(EVT_LOOKUP_STATE_CONTROL));
    for (uint16_t id : {1, 2, 3, 4, 6})
        EXPECT_TRUE(hubItem(id).IsOk()) << id;
    EXPECT_FALSE(hubItem(5).IsOk());
    EXPECT_FALSE(groupItem(1, 5).IsOk());
    // The count follows at once, not with the next record.
    EXPECT_EQ(view().status(1), "1 Hub active, 5 total");
    const auto control = recorder.payloads<LookupStateControlEvent>(EVT_LOOKUP_STATE_CONTROL)[0];
    EXPECT_EQ(control.serviceName, "");
    EXPECT_EQ(control.command, LOOKUP_REFRESH);
}

// The administration run itself is tested with its controller (tests/admin).
TEST_F(MessageBoxesTest, AnAdministrationOfferAsksForTheAdministratorPassword) {
    StartServerAdminPayload start;
    start.connectionId = 7;
    start.hubName = "VX02";
    // Any package bytes: an empty package is refused before the prompt.
    const uint8_t package[] = {1, 2, 3, 4, 5, 6, 7, 8};
    start.setData(package, sizeof package);
    bool message = false;
    wxString caption;
    {
        ModalExpectations modals{
            expectModal<wxPasswordEntryDialog>([&](wxPasswordEntryDialog& d) {
                message = wxWindow::FindWindowByLabel("Please enter the administrator password",
                                                      &d) != nullptr;
                caption = d.GetTitle();
                return wxID_CANCEL;
            }),
        };
        postMessage(EVT_START_SERVER_ADMIN, start);
        pumpPending();
    }
    EXPECT_TRUE(message);
    EXPECT_EQ(caption, "Enter Password");
}

}  // namespace
