// Where the IPC channel lives, and the two ways tests move it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/PlatformInfo.h"

namespace {

// Puts the record and VNX_IPC_DIR back as they were.
class PlatformInfoTest : public ::testing::Test {
protected:
    // Snapshot taken before the test calls detectPlatform or changes the environment, so TearDown
    // can restore both.
    void SetUp() override {
        saved_ = platformInfo();
        const char* env = std::getenv("VNX_IPC_DIR");
        // Separates an unset variable, which TearDown must unset again, from one that was set,
        // whose text is kept.
        hadEnv_ = env != nullptr;
        if (env)
            savedEnv_ = env;
    }
    void TearDown() override {
        if (hadEnv_) {
            setenv("VNX_IPC_DIR", savedEnv_.c_str(), 1);
        } else {
            unsetenv("VNX_IPC_DIR");
        }
        // Puts back the three paths from the snapshot, because detectPlatform in the test
        // overwrote them.
        setIpcPaths(saved_.ipcRequestPath, saved_.ipcResponsePath, saved_.ipcSocketDir);
    }

private:
    PlatformInfo saved_;
    bool hadEnv_ = false;
    std::string savedEnv_;
};

TEST_F(PlatformInfoTest, EnvironmentPutsTheWholeChannelUnderOneFolder) {
    // Unset first, so the paths below are the defaults under /tmp.
    unsetenv("VNX_IPC_DIR");
    detectPlatform();
    // The request and response paths are checked only on Linux. The socket path is checked on
    // every platform.
    if (platformInfo().platform == PLATFORM_LINUX) {
        EXPECT_EQ(platformInfo().ipcRequestPath, "/tmp/vnx");
        EXPECT_EQ(platformInfo().ipcResponsePath, "/tmp/vnx_response");
    }
    EXPECT_EQ(ipcSocketPath(), "/tmp/vnx_ipc/socket");

    // The final argument 1 replaces any value already set.
    setenv("VNX_IPC_DIR", "/run/test-ipc", 1);
    detectPlatform();
    EXPECT_EQ(platformInfo().ipcRequestPath, "/run/test-ipc/vnx");
    EXPECT_EQ(platformInfo().ipcResponsePath, "/run/test-ipc/vnx_response");
    EXPECT_EQ(ipcSocketPath(), "/run/test-ipc/vnx_ipc/socket");
}

}  // namespace
