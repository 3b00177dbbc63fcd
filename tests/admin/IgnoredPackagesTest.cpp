// Packages a hub sends while the window asks for the administrator password
// of an earlier one are ignored, and nothing of them stays: no copy is kept
// and their memory goes back to the system at once (a hub sending 300
// packages of 8 MB left the window 1.27 GB larger).
#include <gtest/gtest.h>
#include <wx/textdlg.h>

#include <fstream>
#include <string>

#include "core/Bus.h"
#include "core/records/LargeBlock.h"
#include "core/records/StartServerAdminPayload.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

// The process's resident memory, in bytes.
std::size_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

std::size_t linesWith(const LogCapture& log, const wxString& text) {
    std::size_t count = 0;
    for (const LogCapture::Record& record : log.records())
        count += record.text.Contains(text) ? 1 : 0;
    return count;
}

class IgnoredPackagesTest : public WindowCommandsTest {};

TEST_F(IgnoredPackagesTest, PackagesArrivingDuringThePasswordPromptLeaveNothingBehind) {
    // Sixteen packages of 8 MiB: far above what the process gives back on
    // its own, and the bound below.
    constexpr std::size_t kPackages = 16;
    constexpr std::size_t kPackageBytes = std::size_t{8} << 20;
    constexpr std::size_t kAllowedGrowth = std::size_t{32} << 20;
    StartServerAdminPayload package;
    {
        const std::string junk(kPackageBytes, '\x5a');
        package.setData(reinterpret_cast<const uint8_t*>(junk.data()),
                        static_cast<uint32_t>(junk.size()));
    }
    package.connectionId = 7;
    package.hubName = "Busy Hub";
    const wxString ignored = "the package of Busy Hub is ignored";

    LogCapture log;
    const std::size_t mappedBefore = LargeBlock::mappedBytes();
    const std::size_t residentBefore = residentBytes();
    std::size_t mappedWhileAsked = 0;
    std::size_t mappedAfterIgnoring = 0;
    std::size_t residentWhileAsked = 0;
    std::size_t residentAfterIgnoring = 0;
    bool allIgnored = false;
    {
        ModalExpectations modals{expectModal<wxPasswordEntryDialog>([&](wxPasswordEntryDialog&) {
            // The run of the first package holds it while the user is asked.
            mappedWhileAsked = LargeBlock::mappedBytes();
            residentWhileAsked = residentBytes();
            for (std::size_t i = 0; i < kPackages; ++i)
                postMessage(EVT_START_SERVER_ADMIN, package);
            allIgnored = pumpUntil([&] { return linesWith(log, ignored) == kPackages; });
            mappedAfterIgnoring = LargeBlock::mappedBytes();
            residentAfterIgnoring = residentBytes();
            return wxID_CANCEL;
        })};
        postMessage(EVT_START_SERVER_ADMIN, package);
        EXPECT_TRUE(pumpUntil([&] { return modals.remaining() == 0; }));
        handleQueuedMessages();
    }
    ASSERT_TRUE(allIgnored) << log.text();
    EXPECT_EQ(mappedAfterIgnoring, mappedWhileAsked);
    EXPECT_LT(residentAfterIgnoring, residentWhileAsked + kAllowedGrowth)
        << "while asked " << (residentWhileAsked >> 20) << " MiB, after ignoring "
        << (residentAfterIgnoring >> 20) << " MiB";
    // The run is over: its package is gone too.
    EXPECT_EQ(LargeBlock::mappedBytes(), mappedBefore);
    EXPECT_LT(residentBytes(), residentBefore + kAllowedGrowth);
}

}  // namespace
