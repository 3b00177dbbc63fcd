// bench/urb: what the whole client path costs a device's transfers. A fake
// kernel side drives one attached device through the client driver, the
// connection's protocol handler, framing and TLS to the simulated hub on
// loopback, whose device is a bulk source and sink; the same load is then
// answered by a direct socket echo, and the two are set side by side.
//
//   urb [seconds-per-case [only]]   (default 1 s; only: part of a case's
//                                    name, e.g. "bulk IN 64 KiB, 8")
//
// Goal: bulk 64 KiB with 8 outstanding at least 0.5 of the direct echo, and
// far above USB 2.0's 60 MB/s.

#include <sys/socket.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "bench/urb/DirectEcho.h"
#include "bench/urb/UsbipLoad.h"
#include "hub/Connection.h"
#include "hub/TCPTransport.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/TempHome.h"
#include "tests/support/simhub/SimCertificate.h"
#include "tests/support/simhub/SimUsbHubDevice.h"
#include "tests/support/simhub/SimulatedHub.h"
#include "usb/LinuxClientDriver.h"

namespace {

using namespace urb_bench;

class BenchApp : public wxAppConsole {
public:
    bool OnInit() override { return true; }
};

// vhci_hcd as far as the driver needs it: one free port, and the kernel's
// end of the device's socket handed to the bench.
class BenchVhci : public VhciPorts {
public:
    BenchVhci() : VhciPorts("/nonexistent") {}
    int usbip_vhci_get_free_port(unsigned) override { return 0; }
    int usbip_vhci_attach_device(int, int socketFd, uint32_t, unsigned) override {
        std::lock_guard<std::mutex> lock(mutex_);
        kernelEnd_ = ::dup(socketFd);
        attached_.notify_all();
        return 0;
    }
    int usbip_vhci_detach_device(int) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ::shutdown(kernelEnd_, SHUT_RDWR);
        return 0;
    }
    int waitForKernelEnd() {
        std::unique_lock<std::mutex> lock(mutex_);
        attached_.wait_for(lock, std::chrono::seconds(20), [this] { return kernelEnd_ >= 0; });
        return kernelEnd_;
    }

private:
    std::mutex mutex_;
    std::condition_variable attached_;
    int kernelEnd_ = -1;
};

// The one hub connection of the bench, as the driver reaches it.
class OneConnection : public HubLinks {
public:
    Connection* connection = nullptr;
    std::optional<HubVersion> hubVersion(uint16_t) override {
        return HubVersion{connection->serverMajor.load(), connection->serverMinor.load()};
    }
    bool queueMsg(uint16_t, ProtocolMsgPtr msg) override {
        connection->queueMsg(std::move(msg));
        return true;
    }
};

bool pumpUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxTheApp->ProcessPendingEvents();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->DispatchTimeout(5);
    }
    return true;
}

std::vector<UrbCase> cases() {
    std::vector<UrbCase> all;
    for (const unsigned outstanding : {1u, 8u, 32u})
        all.push_back({UrbCase::ControlIn, 18, outstanding});
    for (const UrbCase::Kind kind : {UrbCase::BulkIn, UrbCase::BulkOut}) {
        for (const uint32_t size : {512u, 16384u, 65536u}) {
            for (const unsigned outstanding : {1u, 8u, 32u})
                all.push_back({kind, size, outstanding});
        }
    }
    return all;
}

void report(const UrbCase& c, const UrbResult& client, const UrbResult& echo) {
    if (c.kind == UrbCase::ControlIn) {
        std::printf("%-34s %11.0f /s %11.0f /s   %5.2f\n", c.name().c_str(),
                    client.transfersPerSecond(), echo.transfersPerSecond(),
                    client.transfersPerSecond() / echo.transfersPerSecond());
    } else {
        std::printf("%-34s %10.1f MB/s %9.1f MB/s   %5.2f\n", c.name().c_str(),
                    client.mbPerSecond(), echo.mbPerSecond(),
                    client.mbPerSecond() / echo.mbPerSecond());
    }
    std::fflush(stdout);
}

int runBench(std::chrono::milliseconds perCase, const std::string& only) {
    testing_support::TempDir dir;
    testing_support::FakeApplication app(dir.path());
    const std::string clientCert = dir.file("client.pem");
    simhub::writeClientCertificateFile(clientCert, simhub::makeSimCertificate(2048, "bench"));
    app.configWriteString("/General/SSLClientCert", wxString::FromUTF8(clientCert));
    app.configWriteString("/Settings/ClientId", "urb-bench");

    testing_support::SimUsbDeviceConfig device;
    device.sourceAndSink = true;
    simhub::SimHubOptions options;
    options.usbDevices[1] = device;
    // The hub's side as light as it can be: the bench measures the client.
    options.compressAbove = UINT32_MAX;
    std::string error;
    auto hub = simhub::SimulatedHub::start(options, &error);
    if (!hub) {
        std::fprintf(stderr, "urb: %s\n", error.c_str());
        return 1;
    }

    OneConnection links;
    auto vhci = std::make_shared<BenchVhci>();
    DriverEnvironment environment;
    environment.hubs = &links;
    environment.vhci = vhci;
    environment.kernelRelease = []() -> Result<std::string> { return std::string("6.1.0-bench"); };
    auto driver = std::make_unique<LinuxClientDriver>(std::move(environment));
    std::atomic<ClientDriver*> slot{driver.get()};
    auto connection = std::make_unique<Connection>(
        new TCPTransport(-1, &app, "127.0.0.1", hub->port(), true), &app, 1, &slot, nullptr);
    links.connection = connection.get();
    if (!driver->start() || !pumpUntil([&] { return connection->getState() == 1; })) {
        std::fprintf(stderr, "urb: the client did not log in to the simulated hub\n");
        return 1;
    }

    // The device, attached as the hub's bind acknowledgement would attach it.
    simhub::SimUsbHubDevice described(device);
    ProtocolMsg* ack = newProtocolMsg(MSG_DEVICE_BIND_ACK, 65878);
    setMsgAddress(ack, 1);
    setMsgU32(ack, 33, 1);
    described.describeIn(ack);
    driver->driverTxPut(ack, 1);
    const int kernelEnd = vhci->waitForKernelEnd();
    UsbipLoad throughClient(kernelEnd);
    if (kernelEnd < 0 || !throughClient.configure()) {
        std::fprintf(stderr, "urb: the device did not come up\n");
        return 1;
    }

    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    DirectEcho echo(pair[1]);
    UsbipLoad direct(pair[0]);

    std::printf("%-34s %16s %16s   %s\n", "transfer", "client path", "direct echo", "ratio");
    bool ok = true;
    for (const UrbCase& c : cases()) {
        if (c.name().find(only) == std::string::npos)
            continue;
        const UrbResult client = throughClient.run(c, perCase);
        const UrbResult baseline = direct.run(c, perCase);
        ok = ok && client.ok && baseline.ok;
        report(c, client, baseline);
    }
    ::close(pair[0]);

    driver->stop();
    connection.reset();
    driver.reset();
    hub->stop();
    ::close(kernelEnd);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    const std::string only = argc > 2 ? argv[2] : "";
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: urb [seconds-per-case [only]]\n");
        return 2;
    }
    simhub::ignoreSigpipe();
    wxApp::SetInstance(new BenchApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv))
        return 2;
    wxTheApp->CallOnInit();
    int status = 0;
    {
        std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
        wxEventLoopActivator activate(loop.get());
        status = runBench(std::chrono::milliseconds(static_cast<long>(seconds * 1000)), only);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
