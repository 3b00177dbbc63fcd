// A hub that sends a burst of messages for the user, over a real connection
// to the window: a couple of them come as boxes, one at a time, and the rest
// as rows of the message list, which says once why, and comes after the
// boxes; those are in the log as well.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>
// After msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/ClientDriver.h"
#include "core/records/ConnectionEvent.h"
#include "gui/MainWindowView.h"
#include "hub/Connection.h"
#include "hub/TCPTransport.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/simhub/SimCertificate.h"
#include "tests/support/simhub/SimHubMessages.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace testing_support;

namespace {

class ServerMessageBurstTest : public WindowCommandsTest {
protected:
    std::vector<wxString> listRows() {
        std::vector<wxString> rows;
        if (!view().messageListBuilt())
            return rows;
        auto* list = XRCCTRL(*view().messageList(), "mainListCtrl", wxListCtrl);
        for (long i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(list->GetItemText(i));
        return rows;
    }
};

wxString hubText(int i) {
    return wxString::Format("Message %d from the hub", i);
}

TEST_F(ServerMessageBurstTest, ACoupleOfBoxesAndTheRestAsRowsOfTheListAndInTheLog) {
    LogCapture log;
    simhub::ignoreSigpipe();
    const std::string certificate = home.file("client.pem");
    ASSERT_TRUE(simhub::writeClientCertificateFile(certificate,
                                                   simhub::makeSimCertificate(2048, "client")));
    app->configWriteString("/General/SSLClientCert", wxString::FromUTF8(certificate));
    simhub::SimHubOptions options;
    std::string error;
    const std::unique_ptr<simhub::SimulatedHub> hub = simhub::SimulatedHub::start(options, &error);
    ASSERT_TRUE(hub) << error;
    std::atomic<ClientDriver*> noDriver{nullptr};
    MessageRecorder reports({EVT_CONNECTION_CHANGED});
    auto connection = std::make_unique<Connection>(
        std::make_unique<TCPTransport>(-1, app.get(), "127.0.0.1", hub->port(), true), app.get(), 1,
        &noDriver, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        for (const ConnectionEvent& report :
             reports.payloads<ConnectionEvent>(EVT_CONNECTION_CHANGED))
            if (report.state == 1)
                return true;
        return false;
    })) << log.text();

    constexpr int kBurst = 200;
    constexpr size_t kBoxes = 3;  // one open, two waiting
    std::vector<wxString> boxes;
    const auto shown = [&](wxGenericMessageDialog& d) {
        boxes.push_back(d.GetMessage());
        return wxID_OK;
    };
    {
        ModalExpectations modals{
            expectModal<wxGenericMessageDialog>([&](wxGenericMessageDialog& d) {
                // The rest of the burst arrives while the first box is open,
                // and waits for the boxes before it.
                EXPECT_TRUE(pumpUntil(
                    [&] { return view().messageListWaiting() == 1 + (kBurst - kBoxes); }));
                EXPECT_TRUE(listRows().empty());
                EXPECT_FALSE(view().messageList()->IsShown());
                return shown(d);
            }),
            expectModal<wxGenericMessageDialog>(shown),
            expectModal<wxGenericMessageDialog>(shown),
        };
        for (int i = 0; i < kBurst; ++i)
            hub->sendToAll(simhub::buildServerMessage(hubText(i).utf8_string()).get());
        EXPECT_TRUE(pumpUntil([&] { return modals.remaining() == 0; }));
    }
    EXPECT_EQ(boxes, (std::vector<wxString>{hubText(0), hubText(1), hubText(2)}));
    EXPECT_TRUE(waitShown(view().messageList()));
    const std::vector<wxString> rows = listRows();
    ASSERT_EQ(rows.size(), 1 + (kBurst - kBoxes));
    EXPECT_TRUE(rows[0].Contains("listed here")) << rows[0];
    for (size_t i = 1; i < rows.size(); ++i) {
        const wxString text = hubText(static_cast<int>(kBoxes + i - 1));
        EXPECT_EQ(rows[i], text);
        EXPECT_TRUE(log.contains(text.utf8_string())) << text;
    }
    EXPECT_TRUE(view().messageList()->IsShown());
    // The column is fitted to the rows a slice at a time, newest first: the
    // picture waits for it to take the widest row whole.
    auto* list = XRCCTRL(*view().messageList(), "mainListCtrl", wxListCtrl);
    EXPECT_TRUE(pumpUntil(
        [&] { return list->GetColumnWidth(0) > list->GetTextExtent(rows[0]).GetWidth(); }));
    saveScreenshot(view().messageList(), "message-list-burst");
    connection.reset();
    pumpPending();
}

}  // namespace
