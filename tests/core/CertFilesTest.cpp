/*
 * Tests the helpers that keep certificate files under a configuration folder. isPlainCertName
 * accepts only a name of one or two plain components. addCertFile writes the file with mode 0600
 * and refuses bad names, missing subfolders, and links or folders at the target. listCertFiles
 * lists only .pem files, and removeCertFile removes a link itself. ConfigStore runs the same
 * operations in the folder of its configuration file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/CertFiles.h"
#include "core/ConfigStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

using namespace testing_support;

namespace {

// Each test gets a fresh temporary root holding config/vnxcerts. The process umask is loosened
// during the test and put back afterwards.
class CertFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration folder sits one level down, so a climbing name
        // would land in root_ where the test can see it.
        folder_ = root_.file("config");
        // A failed ASSERT here stops the test before any of its checks run against a missing
        // folder.
        ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((folder_ + "/vnxcerts").c_str(), 0700), 0);
        // A loose umask, so a file made without an explicit private mode shows.
        oldUmask_ = umask(002);
    }
    // umask applies to the whole process, so it is restored for the tests that follow.
    void TearDown() override { umask(oldUmask_); }

    wxString folder() const { return folder_; }
    // Names are sorted so the checks do not depend on the order the directory is read in.
    std::vector<std::string> entries(const std::string& path) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir root_;
    std::string folder_;
    mode_t oldUmask_ = 0;
};

// Accepted: one name, or one folder plus a name, made of letters, digits, dot, dash and
// underscore. Refused: empty or dot components, absolute paths, a leading dot, three parts, empty
// parts, backslashes, spaces, control or shell characters, and non-ASCII letters.
TEST_F(CertFilesTest, OnlyPlainNamesOfOneOrTwoComponents) {
    for (const char* name : {"client.pem", "vnxcerts/A1B2C3D4.pem", "a-b_c.d", "vnxcerts/x"}) {
        EXPECT_TRUE(isPlainCertName(name)) << name;
    }
    for (const char* name : {"", "..", "../x.pem", "vnxcerts/../x.pem", "vnxcerts/..", "/etc/x",
                             "/", ".hidden", "vnxcerts/.x.pem", "a/b/c.pem", "a//b", "a/", "/a",
                             "a\\b", "a b.pem", "x\n.pem", "x;rm.pem", "~/x.pem", "$HOME.pem"}) {
        EXPECT_FALSE(isPlainCertName(name)) << name;
    }
    EXPECT_FALSE(isPlainCertName(wxString::FromUTF8("Büro.pem")));
}

// A refused name makes both add and remove fail. Neither folder gets any new entry, even for an
// absolute path outside the configuration folder.
TEST_F(CertFilesTest, RefusedNamesTouchNothing) {
    LogCapture log;
    for (const char* name : {"../x.pem", "vnxcerts/../../x.pem", ".hidden"}) {
        EXPECT_FALSE(addCertFile(folder(), name, "data")) << name;
        EXPECT_FALSE(removeCertFile(folder(), name)) << name;
    }
    const std::string outside = root_.file("etc-x");
    EXPECT_FALSE(addCertFile(folder(), wxString(outside), "data"));
    EXPECT_EQ(entries(root_.path()), std::vector<std::string>{"config"});
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"vnxcerts"});
    EXPECT_TRUE(log.contains(wxLOG_Error, "name was refused"));
}

TEST_F(CertFilesTest, AddWritesAPrivateFileAndReplacesOldContents) {
    const wxString pem = wxString::FromUTF8("-----BEGIN CERTIFICATE-----\nBüro\n");
    // The longer old contents are written first, so the exact read-back shows the file was cut to
    // the new length. Mode 0600 shows under the loose umask, which would otherwise leave 0664.
    ASSERT_TRUE(addCertFile(folder(), "vnxcerts/ABC.pem", "old contents that are longer"));
    ASSERT_TRUE(addCertFile(folder(), "vnxcerts/ABC.pem", pem));
    EXPECT_EQ(readFile(folder_ + "/vnxcerts/ABC.pem"), pem.utf8_string());
    EXPECT_EQ(fileMode(folder_ + "/vnxcerts/ABC.pem"), 0600);

    // Empty contents still make the file, with the same private mode.
    ASSERT_TRUE(addCertFile(folder(), "empty.pem", wxString()));
    EXPECT_EQ(readFile(folder_ + "/empty.pem"), "");
    EXPECT_EQ(fileMode(folder_ + "/empty.pem"), 0600);
    // No temporary file is left behind.
    EXPECT_EQ(entries(folder_ + "/vnxcerts"), std::vector<std::string>{"ABC.pem"});
}

// An unknown subfolder is not created, and an empty configuration folder is refused.
TEST_F(CertFilesTest, MissingSubFolderIsNotMade) {
    LogCapture log;
    EXPECT_FALSE(addCertFile(folder(), "other/ABC.pem", "x"));
    EXPECT_FALSE(fileExists(folder_ + "/other"));
    EXPECT_FALSE(addCertFile(wxString(), "x.pem", "x"));
}

// A link to a file outside the folder, and a folder with a .pem name, sit where the file would go.
// Adding must fail for both and leave the outside file's contents as they were.
TEST_F(CertFilesTest, ALinkOrFolderAtTheTargetIsNeverFollowed) {
    LogCapture log;
    const std::string victim = root_.file("victim");
    writeFile(victim, "precious");
    const std::string link = folder_ + "/vnxcerts/ABC.pem";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkdir((folder_ + "/vnxcerts/dir.pem").c_str(), 0700), 0);

    EXPECT_FALSE(addCertFile(folder(), "vnxcerts/ABC.pem", "attack"));
    EXPECT_FALSE(addCertFile(folder(), "vnxcerts/dir.pem", "attack"));
    EXPECT_EQ(readFile(victim), "precious");

    // Removing takes the link away, never the file it points to.
    EXPECT_TRUE(removeCertFile(folder(), "vnxcerts/ABC.pem"));
    EXPECT_FALSE(fileExists(link));
    EXPECT_EQ(readFile(victim), "precious");
}

// A missing subfolder and an empty one both give an empty listing. The .txt file and the folder
// named sub.pem are left out. Each name ends with a newline, in either order.
TEST_F(CertFilesTest, ListGivesPemFileNamesOnly) {
    EXPECT_EQ(listCertFiles(folder(), "nosuch"), "");
    EXPECT_EQ(listCertFiles(folder(), "vnxcerts"), "");
    writeFile(folder_ + "/vnxcerts/A.pem", "a");
    writeFile(folder_ + "/vnxcerts/B.pem", "b");
    writeFile(folder_ + "/vnxcerts/notes.txt", "n");
    ASSERT_EQ(mkdir((folder_ + "/vnxcerts/sub.pem").c_str(), 0700), 0);

    const wxString listing = listCertFiles(folder(), "vnxcerts");
    EXPECT_TRUE(listing == "A.pem\nB.pem\n" || listing == "B.pem\nA.pem\n") << listing;
}

// The second remove finds no file, so it fails and logs an error.
TEST_F(CertFilesTest, RemoveReportsAMissingFile) {
    LogCapture log;
    writeFile(folder_ + "/vnxcerts/A.pem", "a");
    EXPECT_TRUE(removeCertFile(folder(), "vnxcerts/A.pem"));
    EXPECT_FALSE(fileExists(folder_ + "/vnxcerts/A.pem"));
    EXPECT_FALSE(removeCertFile(folder(), "vnxcerts/A.pem"));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Cannot remove the certificate file"));
}

TEST_F(CertFilesTest, StoreKeepsCertificatesBesideTheConfigurationFile) {
    LogCapture log;
    ConfigStore store;
    // Until initializeAndLoadConfig names a configuration file, the store has no folder and
    // refuses to add.
    EXPECT_FALSE(store.certAdd("x.pem", "early"));  // no configuration folder yet
    store.initializeAndLoadConfig(wxString(folder_ + "/vnx.ini"));
    ASSERT_TRUE(store.certAdd("vnxcerts/S1.pem", "one"));
    EXPECT_EQ(store.certList("vnxcerts"), "S1.pem\n");
    EXPECT_TRUE(store.certRemove("vnxcerts/S1.pem"));
    EXPECT_EQ(store.certList("vnxcerts"), "");
}

}  // namespace
