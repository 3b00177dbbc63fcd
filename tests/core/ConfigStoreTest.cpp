/*
 * Exercises ConfigStore under a temporary home. It covers where the file goes and its permissions,
 * relative paths, lossless round trips, defaults, refused keys and values, deferred writes, reset,
 * close, failed saves and concurrent use. Writes that flush save the file at once, while writeInt
 * with false keeps the value in memory until the next flushing write. Each test reopens a second
 * store where it needs to prove what reached the disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/ConfigKey.h"
#include "core/ConfigStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

using namespace testing_support;

namespace {

class ConfigStoreTest : public TempHomeTest {
protected:
    // A umask of 022 alone would give 0644 files and 0755 folders, so any 0600 or 0700 seen later
    // must come from the store itself. The old umask is restored in TearDown.
    void SetUp() override {
        TempHomeTest::SetUp();
        oldUmask_ = umask(022);
    }
    void TearDown() override {
        umask(oldUmask_);
        TempHomeTest::TearDown();
    }
    std::string defaultFile() const { return configFolder() + "/vnx.ini"; }

private:
    mode_t oldUmask_ = 0;
};

// Loading from an empty path picks the default file in the config folder, restricts that folder to
// 0700 and logs the path. Loading alone creates no file.
TEST_F(ConfigStoreTest, DefaultPlaceIsMadePrivateAndAnnounced) {
    LogCapture log;
    ConfigStore store;
    store.initializeAndLoadConfig(wxString());

    EXPECT_EQ(store.getConfigPath(), wxString(defaultFile()));
    EXPECT_EQ(store.getConfigFolder(), wxString(configFolder()));
    EXPECT_EQ(fileMode(configFolder()), 0700);
    EXPECT_TRUE(log.contains(wxLOG_Message, "Using config at " + defaultFile()));
    // Loading an absent file makes no file; the first write does, 0600.
    EXPECT_FALSE(fileExists(defaultFile()));
    ASSERT_TRUE(store.writeString("/General/Language", "DE-DE"));
    EXPECT_EQ(fileMode(defaultFile()), 0600);
}

TEST_F(ConfigStoreTest, LooseFolderAndFileFromBeforeAreRestricted) {
    // The log makes the folder 0755 before the configuration is loaded, and an
    // older installation may have left the file readable by others.
    ASSERT_EQ(mkdir(configFolder().c_str(), 0755), 0);
    writeFile(defaultFile(), "[General]\nLanguage=FR-FR\n");
    chmod(defaultFile().c_str(), 0644);

    ConfigStore store;
    store.initializeAndLoadConfig(wxString());
    EXPECT_EQ(fileMode(configFolder()), 0700);
    EXPECT_EQ(fileMode(defaultFile()), 0600);
    EXPECT_EQ(store.readString("/General/Language", "EN-US"), "FR-FR");
    ASSERT_TRUE(store.writeBool("/General/AutoFind", false));
    EXPECT_EQ(fileMode(defaultFile()), 0600);
}

// Changes into the home folder so the relative "sub/../my.ini" resolves against it, then restores
// the working directory before any assertion. The path is resolved by text: "sub" is never created
// and neither is the default folder.
TEST_F(ConfigStoreTest, GivenPathIsMadeAbsoluteAndNoFolderIsMade) {
    const std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(home().c_str()), 0);
    ConfigStore store;
    store.initializeAndLoadConfig("sub/../my.ini");
    ASSERT_EQ(chdir(before.c_str()), 0);

    EXPECT_EQ(store.getConfigPath(), wxString(home() + "/my.ini"));
    EXPECT_EQ(store.getConfigFolder(), wxString(home()));
    EXPECT_FALSE(fileExists(configFolder()));
    EXPECT_FALSE(fileExists(home() + "/sub"));
    ASSERT_TRUE(store.writeInt("/Transport/Port", 18574, true));
    EXPECT_NE(readFile(home() + "/my.ini").find("Port=18574"), std::string::npos);
}

TEST_F(ConfigStoreTest, ValuesRoundTripUnchangedThroughTheFile) {
    const wxString texts[] = {
        "$HOME/${USER}",             // never expanded: passwords and hook commands hold "$"
        "echo \"$1\" > /tmp/x",      // quotes
        "  leading blanks",          // kept by quoting
        "back\\slash\\n",            // backslashes, not an escape
        "two\nlines",                // line break
        wxString::FromUTF8("Büro"),  // written as UTF-8
        "",
    };
    {
        ConfigStore store;
        store.initializeAndLoadConfig(wxString());
        for (size_t i = 0; i < WXSIZEOF(texts); ++i) {
            ASSERT_TRUE(store.writeString(wxString::Format("/Events/k%zu", i), texts[i]));
        }
        ASSERT_TRUE(store.writeBool("/General/QualifyByName", true));
        ASSERT_TRUE(store.writeBool("/General/AutoFind", false));
        ASSERT_TRUE(store.writeInt("/Settings/Width", -42, true));
    }
    // Booleans are stored as "1" and "0"; the UTF-8 bytes of "Büro" appear verbatim.
    EXPECT_NE(readFile(defaultFile()).find("QualifyByName=1"), std::string::npos);
    EXPECT_NE(readFile(defaultFile()).find("AutoFind=0"), std::string::npos);
    EXPECT_NE(readFile(defaultFile()).find(wxString::FromUTF8("Büro").utf8_string()),
              std::string::npos);

    ConfigStore reopened;
    reopened.initializeAndLoadConfig(wxString());
    for (size_t i = 0; i < WXSIZEOF(texts); ++i) {
        wxString out;
        EXPECT_TRUE(reopened.readString(wxString::Format("/Events/k%zu", i), &out));
        EXPECT_EQ(out, texts[i]) << i;
    }
    EXPECT_TRUE(reopened.readBool("/General/QualifyByName", false));
    EXPECT_FALSE(reopened.readBool("/General/AutoFind", true));
    EXPECT_EQ(reopened.readInt("/Settings/Width", 0), -42);
    long value = 0;
    EXPECT_TRUE(reopened.readLong("/Settings/Width", &value, 7));
    EXPECT_EQ(value, -42);
    // Booleans are "1"/"0" text, and read as text where a Part wants text.
    EXPECT_EQ(reopened.readString("/General/QualifyByName", "x"), "1");
}

// With no default given, a missing key leaves the output untouched. With a default, the output
// receives the default text, and "$HOME" is not expanded. All these reads return false. A stored
// value that is not a number also makes readLong return false and yield its default, 6.
TEST_F(ConfigStoreTest, AbsentKeysGiveDefaultsAndWriteNothing) {
    ConfigStore store;
    store.initializeAndLoadConfig(wxString());
    ASSERT_TRUE(store.writeString("/General/Language", "EN-US"));
    ASSERT_TRUE(store.writeString("/General/Text", "not a number"));
    const std::string fileBefore = readFile(defaultFile());

    wxString out = "untouched";
    EXPECT_FALSE(store.readString("/General/Missing", &out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(store.readString("/General/Missing", &out, "$HOME"));
    EXPECT_EQ(out, "$HOME");
    EXPECT_EQ(store.readString("/General/Missing", "${HOME}"), "${HOME}");
    long value = 0;
    EXPECT_FALSE(store.readLong("/General/Missing", &value, 5));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(store.readLong("/General/Text", &value, 6));
    EXPECT_EQ(value, 6);
    EXPECT_EQ(store.readLong("/General/Missing", 7), 7);
    EXPECT_EQ(store.readInt("/General/AutoUseDelaySec", 2), 2);
    EXPECT_TRUE(store.readBool("/General/Missing", true));
    EXPECT_FALSE(store.readBool("/General/Missing", false));

    // Reads, including failed ones, never rewrite the file.
    EXPECT_EQ(readFile(defaultFile()), fileBefore);
}

// longKey is "/General/" plus 1024 characters, so it exceeds the key limit. Seven records are
// expected: four refused writes (three with longKey, one with an oversized value) and three
// refused reads.
TEST_F(ConfigStoreTest, TheFileIsGivenOnlyBoundedResolvedKeys) {
    ConfigStore store;
    store.initializeAndLoadConfig(wxString());
    ASSERT_TRUE(store.writeString("/General/Language", "EN-US"));
    const std::string fileBefore = readFile(defaultFile());
    LogCapture log;
    // Refused whole: nothing is written, reads give their defaults.
    const wxString longKey = "/General/" + wxString('k', kMaxConfigKeyLength);
    EXPECT_FALSE(store.writeString(longKey, "v"));
    EXPECT_FALSE(store.writeBool(longKey, true));
    EXPECT_FALSE(store.writeInt(longKey, 1, true));
    EXPECT_FALSE(store.writeString("/General/Big", wxString('v', kMaxConfigValueLength + 1)));
    EXPECT_EQ(store.readString(longKey, "fallback"), "fallback");
    EXPECT_EQ(store.readLong(longKey, 7), 7);
    EXPECT_TRUE(store.readBool(longKey, true));
    EXPECT_EQ(readFile(defaultFile()), fileBefore);
    // Each refusal is one line that shows little of the key.
    ASSERT_EQ(log.records().size(), 7u) << log.text();
    for (const LogCapture::Record& record : log.records())
        EXPECT_LT(record.text.length(), 200u);

    // "." and ".." are resolved here, a relative key below the folder.
    ASSERT_TRUE(store.writeString("/a/./b/x", "1"));
    ASSERT_TRUE(store.writeString("rel/../y", "2"));
    EXPECT_EQ(store.readString("/a/b/x", ""), "1");
    // The relative key "rel/../y" is read back at the absolute key built from the config folder
    // plus "/y".
    EXPECT_EQ(store.readString(wxString(configFolder()) + "/y", ""), "2");
    // Resolved groups become the file's section name, so "/a/./b/x" lands as x=1 under [a/b].
    EXPECT_NE(readFile(defaultFile()).find("[a/b]\nx=1"), std::string::npos);
}

// An unflushed integer is readable at once but absent from the file. The later writeBool flushes
// it along with its own value.
TEST_F(ConfigStoreTest, IntegerWithoutFlushWaitsForTheNextFlushingWrite) {
    ConfigStore store;
    store.initializeAndLoadConfig(wxString());
    ASSERT_TRUE(store.writeString("/General/Language", "EN-US"));
    ASSERT_TRUE(store.writeInt("/Settings/WindowX", 640, false));

    EXPECT_EQ(store.readInt("/Settings/WindowX", 0), 640);
    EXPECT_EQ(readFile(defaultFile()).find("WindowX"), std::string::npos);

    ASSERT_TRUE(store.writeBool("/General/AutoFind", false));
    EXPECT_NE(readFile(defaultFile()).find("WindowX=640"), std::string::npos);
}

// reset deletes the file and empties memory, so reads fall back to defaults. The next write
// creates a fresh 0600 file holding only the keys written after the reset.
TEST_F(ConfigStoreTest, ResetRemovesTheFileUntilTheNextWrite) {
    ConfigStore store;
    store.initializeAndLoadConfig(wxString());
    ASSERT_TRUE(store.writeString("/General/Language", "DE-DE"));
    ASSERT_TRUE(store.writeString("/Hubs/ABC", "desk"));

    store.reset();
    EXPECT_FALSE(fileExists(defaultFile()));
    EXPECT_EQ(store.readString("/General/Language", "EN-US"), "EN-US");

    ASSERT_TRUE(store.writeString("/Hubs/XYZ", "lab"));
    const std::string contents = readFile(defaultFile());
    EXPECT_NE(contents.find("XYZ=lab"), std::string::npos);
    EXPECT_EQ(contents.find("DE-DE"), std::string::npos);
    EXPECT_EQ(contents.find("desk"), std::string::npos);
    EXPECT_EQ(fileMode(defaultFile()), 0600);
}

// close(false) flushes the unflushed WindowX before closing; close(true) removes the file instead.
TEST_F(ConfigStoreTest, CloseFlushesAndCanDeleteEverything) {
    {
        ConfigStore store;
        store.initializeAndLoadConfig(wxString());
        ASSERT_TRUE(store.writeInt("/Settings/WindowX", 10, false));
        EXPECT_TRUE(store.close(false));
        // A closed store answers with defaults and refuses writes.
        EXPECT_EQ(store.readInt("/Settings/WindowX", -1), -1);
        EXPECT_FALSE(store.writeString("/General/Language", "DE-DE"));
    }
    EXPECT_NE(readFile(defaultFile()).find("WindowX=10"), std::string::npos);

    ConfigStore store;
    store.initializeAndLoadConfig(wxString());
    EXPECT_TRUE(store.close(true));
    EXPECT_FALSE(fileExists(defaultFile()));
}

// Each path fails to save for any user, root included: one is a folder, one has a regular file as
// a parent, one has a missing folder. Every flushing write returns false and logs the path. The
// non-flushing writeInt still succeeds because it does not touch the file. The value stays
// readable in memory, and close(false) fails because its flush fails.
TEST_F(ConfigStoreTest, FailedFlushIsReportedAndTheValueKept) {
    // Failures that root meets as well as any user.
    writeFile(home() + "/plain", "x");
    ASSERT_EQ(mkdir((home() + "/folder.ini").c_str(), 0700), 0);
    const std::string paths[] = {
        home() + "/folder.ini",       // the file path is a folder
        home() + "/plain/vnx.ini",    // a parent is a regular file
        home() + "/missing/vnx.ini",  // -c never makes the folder
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        LogCapture log;
        ConfigStore store;
        store.initializeAndLoadConfig(path);
        EXPECT_FALSE(store.writeString("/General/Language", "DE-DE"));
        EXPECT_FALSE(store.writeBool("/General/AutoFind", false));
        EXPECT_FALSE(store.writeInt("/Settings/Width", 3, true));
        EXPECT_TRUE(store.writeInt("/Settings/Height", 4, false));
        EXPECT_TRUE(log.contains(wxLOG_Error, "The configuration could not be saved to " + path));
        EXPECT_EQ(store.readString("/General/Language", "EN-US"), "DE-DE");
        EXPECT_FALSE(store.close(false));
    }
    // A missing folder given with -c is never created, even by repeated save attempts.
    EXPECT_FALSE(fileExists(home() + "/missing"));
}

// Four threads each write 200 distinct keys without flushing while reading the next thread's keys.
// After joining, one flushing write saves all 800 values. The reopened store must return t*1000+k
// for each key, for example 2005 for thread 2, key 5.
TEST_F(ConfigStoreTest, ConcurrentAccessKeepsEveryValue) {
    ConfigStore store;
    store.initializeAndLoadConfig(wxString());
    constexpr int kThreads = 4;
    constexpr int kKeys = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&store, t] {
            for (int k = 0; k < kKeys; ++k) {
                const wxString key = wxString::Format("/Group/t%d.%d", t, k);
                store.writeInt(key, t * 1000 + k, false);
                store.readInt(wxString::Format("/Group/t%d.%d", (t + 1) % kThreads, k), 0);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(store.writeBool("/General/AutoFind", false));

    ConfigStore reopened;
    reopened.initializeAndLoadConfig(wxString());
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            ASSERT_EQ(reopened.readInt(wxString::Format("/Group/t%d.%d", t, k), -1), t * 1000 + k);
        }
    }
}

}  // namespace
