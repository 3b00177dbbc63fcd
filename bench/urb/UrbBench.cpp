// bench/urb: what the whole client path costs a device's transfers. A fake
// kernel side drives one attached device through the client driver, the
// connection's protocol handler, framing and TLS to the simulated hub on
// loopback, whose device is a bulk source and sink. The same load runs,
// turn by turn in the same run, against two baselines: a TLS echo that
// carries the same frames over loopback TCP to a trivial answerer, both its
// ends set up as the client's hub link and the simulated hub's (the crypto
// and TCP every client pays), and a direct socket echo of the USB/IP bytes
// (no TLS, no TCP, no hub).
//
//   urb [seconds-per-run [runs [only]]]   (default 0.5 s, 5 runs; only: part
//                                          of a case's name, e.g. "bulk IN 64 KiB, 8",
//                                          "idle" for the idle client alone, or
//                                          "flood" for the device beside a flood)
//
// Goals, each printed with "met" or "not met": one outstanding control
// transfer's round trip at most 1.15x the floor its baselines set (the TLS
// echo's plus the direct echo's, since the client path is the two in
// series) at the median, 1.3x at p99; bulk 64 KiB with 8 outstanding, IN
// and OUT, at least 0.9 of the TLS echo's throughput, and no whole second
// of the client's runs below 400 MB/s; and (on a run of every case) an idle
// client with a device attached using at most 10 ms of CPU in 10 s, judged
// on the whole client and on the client without its keep-alive thread, and
// the memory a device holds while its kernel side reads nothing, against
// the lengths of its outstanding transfers. Run on its own ("flood",
// DeviceBesideFlood.h): bulk IN 128 KiB while 40 other hubs flood the
// client with compressed texts of 8 MB keeps at least half its rate alone,
// the bus taken in as it comes and held full, and no hub is dropped.
//
// Each case also shows what the process's threads spent per transfer on
// each path: sleeps, system calls and CPU time (ThreadUse).

#include <malloc.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "bench/urb/DeviceBesideFlood.h"
#include "bench/urb/DirectEcho.h"
#include "bench/urb/ThreadUse.h"
#include "bench/urb/TlsEcho.h"
#include "bench/urb/UrbLoad.h"
#include "bench/urb/UrbReport.h"
#include "bench/urb/UsbipLink.h"
#include "hub/Connection.h"
#include "hub/TCPTransport.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/TempHome.h"
#include "tests/support/simhub/SimCertificate.h"
#include "tests/support/simhub/SimUsbHubDevice.h"
#include "tests/support/simhub/SimulatedHub.h"
#include "usb/LinuxClientDriver.h"
#include "usb/UsbipHeader.h"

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
    Result<int> usbip_vhci_get_free_port(unsigned) override { return 0; }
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
        connection->sendOrQueueMsg(std::move(msg));
        return true;
    }
};

// How long the client is watched with a device attached and no traffic.
constexpr std::chrono::seconds IDLE_SECONDS(10);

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

// The cases the goals name, and a few around them.
std::vector<UrbCase> cases() {
    std::vector<UrbCase> all;
    for (const unsigned outstanding : {1u, 8u})
        all.push_back({UrbCase::ControlIn, 18, outstanding});
    for (const UrbCase::Kind kind : {UrbCase::BulkIn, UrbCase::BulkOut}) {
        all.push_back({kind, 512, 1});
        all.push_back({kind, 16384, 8});
        for (const unsigned outstanding : {1u, 8u, 32u})
            all.push_back({kind, 65536, outstanding});
    }
    return all;
}

double residentMiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

HeldMemory holdWithoutReading(UsbipLink& link, simhub::SimulatedHub& hub, unsigned outstanding) {
    const UrbCase c{UrbCase::BulkIn, 65536, outstanding};
    HeldMemory held;
    held.outstanding = outstanding;
    held.boundMiB = outstanding * (c.size + USBIP_HEADER_SIZE) / (1024.0 * 1024.0);
    const size_t answeredBefore = hub.receivedCount(MSG_BULK_INT_REQUEST);
    // Free pages the allocator keeps (its arenas hold what earlier cases
    // freed) go back first, on both readings, so the figure is the memory in
    // use and not where the allocator happened to find room.
    ::malloc_trim(0);
    const double before = residentMiB();
    for (unsigned i = 0; i < outstanding; ++i)
        link.sendCommand(c, 0x40000000u + i, {});
    if (!hub.waitForReceived(MSG_BULK_INT_REQUEST, answeredBefore + outstanding,
                             std::chrono::seconds(20))) {
        std::fprintf(stderr, "urb: the hub took %zu of the %u commands within 20 s\n",
                     hub.receivedCount(MSG_BULK_INT_REQUEST) - answeredBefore, outstanding);
        return held;
    }
    // The hub has answered everything; the replies are on their way in.
    // Resident memory settles once the last of them is held.
    double last = residentMiB();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int stable = 0; stable < 5 && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::malloc_trim(0);
        const double now = residentMiB();
        stable = now == last ? stable + 1 : 0;
        last = now;
    }
    held.heldMiB = last - before;
    uint32_t seqnum = 0;
    uint64_t moved = 0;
    held.ok = true;
    for (unsigned i = 0; i < outstanding && held.ok; ++i)
        held.ok = link.readAnswer(&seqnum, &moved);
    return held;
}

int runBench(std::chrono::milliseconds perCase, int runs, const std::string& only) {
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
    options.keepReceived = false;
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
        std::make_unique<TCPTransport>(-1, &app, "127.0.0.1", hub->port(), true), &app, 1, &slot,
        nullptr);
    links.connection = connection.get();
    if (!driver->start() || !pumpUntil([&] { return connection->getState() == 1; })) {
        std::fprintf(stderr, "urb: the client did not log in to the simulated hub\n");
        return 1;
    }

    // The device, attached as the hub's bind acknowledgement would attach it.
    simhub::SimUsbHubDevice described(device);
    ProtocolMsgPtr ack = newProtocolMsg(MSG_DEVICE_BIND_ACK, 65878);
    setMsgAddress(ack.get(), 1);
    setMsgU32(ack.get(), 33, 1);
    described.describeIn(ack.get());
    driver->driverTxPut(std::move(ack), 1);
    const int kernelEnd = vhci->waitForKernelEnd();
    UsbipLink kernelLink(kernelEnd);
    if (kernelEnd < 0 || !kernelLink.configure()) {
        std::fprintf(stderr, "urb: the device did not come up\n");
        return 1;
    }
    UrbLoad throughClient(kernelLink);

    auto tlsEcho = TlsEcho::start(&error);
    if (!tlsEcho) {
        std::fprintf(stderr, "urb: %s\n", error.c_str());
        return 1;
    }
    UrbLoad overTls(*tlsEcho);

    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    DirectEcho echo(pair[1]);
    UsbipLink directLink(pair[0]);
    UrbLoad direct(directLink);

    ThreadUse threads;
    printHeader(runs, perCase.count() / 1000.0);
    // One run of one path, with what the process's threads spent on it.
    const auto timed = [&](UrbLoad& load, const UrbCase& c, PathRuns& into) {
        const SideUse before = threads.sample();
        const UrbResult result = load.run(c, perCase);
        into.add(result, threads.sample() - before);
    };
    bool ok = true;
    std::vector<CaseRuns> all;
    const double loadBefore = loadAverage();
    for (const UrbCase& c : cases()) {
        if (c.name().find(only) == std::string::npos)
            continue;
        CaseRuns r;
        r.c = c;
        // The paths take turns run by run, so a burst of other load on the
        // machine spreads over all three.
        for (int run = 0; run < runs; ++run) {
            timed(throughClient, c, r.client);
            timed(overTls, c, r.tls);
            timed(direct, c, r.direct);
        }
        // The system calls, in one more run of each path.
        if (threads.countSyscalls(true)) {
            for (auto [load, path] : {std::pair<UrbLoad*, PathRuns*>{&throughClient, &r.client},
                                      {&overTls, &r.tls},
                                      {&direct, &r.direct}}) {
                const SideUse before = threads.sample();
                const UrbResult result = load->run(c, perCase);
                path->counted = threads.sample() - before;
                path->countedTransfers = result.transfers;
            }
            threads.countSyscalls(false);
        }
        ok = ok && r.client.ok && r.tls.ok && r.direct.ok;
        report(r);
        all.push_back(std::move(r));
    }
    if (!all.empty())
        reportGoals(all, loadBefore, loadAverage());
    if (only.empty() || only == "idle") {
        // What the attach and the last run set going has settled.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        IdleUse idle;
        idle.seconds = IDLE_SECONDS.count();
        const SideUse before = threads.sample();
        const auto threadsBefore = threads.sampleClientThreads();
        std::this_thread::sleep_for(IDLE_SECONDS);
        idle.client = (threads.sample() - before).client;
        for (const auto& [name, use] : threads.sampleClientThreads()) {
            const auto was = threadsBefore.find(name);
            idle.threads[name] = was == threadsBefore.end() ? use : use - was->second;
        }
        reportIdle(idle);
    }
    if (only.empty()) {
        const HeldMemory held = holdWithoutReading(kernelLink, *hub, 512);
        reportMemory(held);
        ok = ok && held.ok;
    }
    if (only == "flood") {
        // A device whose answers stop ends its run instead of holding it.
        const timeval readBound{20, 0};
        ::setsockopt(kernelEnd, SOL_SOCKET, SO_RCVTIMEO, &readBound, sizeof readBound);
        ok = runDeviceBesideFlood(kernelLink, &app, &slot, *connection, perCase, runs) && ok;
    }
    ::close(pair[0]);
    tlsEcho.reset();

    driver->stop();
    connection.reset();
    driver.reset();
    hub->stop();
    ::close(kernelEnd);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string only = argc > 3 ? argv[3] : "";
    if (seconds <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: urb [seconds-per-run [runs [only]]]\n");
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
        status = runBench(std::chrono::milliseconds(static_cast<long>(seconds * 1000)), runs, only);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
