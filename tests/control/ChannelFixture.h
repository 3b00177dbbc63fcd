#pragma once
// A fixture with the whole channel under a private folder: the FIFO pair and
// the socket folder live in a TempDir, the server answers through the real
// bus on the test's main thread, and clients run on workers.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/IPCClient.h"
#include "control/PosixIPCServer.h"
#include "core/PlatformInfo.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/TempHome.h"

namespace control_testing {

enum class Transport { Fifo, Socket };

inline const char* transportName(Transport t) {
    return t == Transport::Fifo ? "FIFO" : "socket";
}

struct ClientResult {
    ClientResult() = default;
    // What the client call returned.
    explicit ClientResult(const Result<wxString>& answer)
        : ok(answer.ok()), reply(answer ? answer.value() : wxString()), error(answer.error()) {}

    bool ok = false;
    wxString reply;
    wxString error;
};

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platformInfo();
        setIpcPaths(requestPath(), responsePath(), socketDir());
    }
    void TearDown() override {
        server.reset();
        setIpcPaths(saved_.ipcRequestPath, saved_.ipcResponsePath, saved_.ipcSocketDir);
    }

    std::string requestPath() const { return dir.file("vnx"); }
    std::string responsePath() const { return dir.file("vnx_response"); }
    std::string socketDir() const { return dir.file("vnx_ipc"); }
    std::string socketPath() const { return socketDir() + "/socket"; }

    // Builds and starts the server; false when start refused.
    bool startServer(bool isService = false) {
        server = std::make_unique<PosixIPCServer>(&app, isService);
        return server->start();
    }

    // One request through the client, answered while the main thread pumps.
    ClientResult ask(Transport transport, const wxString& request) {
        return whilePumping<ClientResult>([transport, request] { return send(transport, request); },
                                          server.get());
    }

    // The client call itself (any thread).
    static ClientResult send(Transport transport, const wxString& request) {
        return ClientResult(transport == Transport::Fifo ? sendFifoRequest(request)
                                                         : sendSocketRequest(request));
    }

    testing_support::TempDir dir;
    testing_support::FakeApplication app{dir.path()};
    std::unique_ptr<PosixIPCServer> server;

private:
    PlatformInfo saved_;
};

}  // namespace control_testing
