// vnx-simhub: a simulated hub on a port, for manual runs of the client and
// for end-to-end tests. Not installed.
//
//   vnx-simhub [--port N] [--listen ADDRESS] [--plain] [--report-pings] [--name NAME]
//              [--serial SERIAL] [--devices N] [--groups N] [--usb-devices N]
//              [--first-group N] [--group-name TEXT]
//              [--cert FILE --key FILE] [--fault NAME] [--password TEXT]
//              [--silent-device ADDRESS]... [--silent-group NUMBER]...
//              [--taken-device ADDRESS]... [--taken-group NUMBER]...
//              [--admin-layout FILE [--admin-script FILE] [--admin-password TEXT]
//               [--admin-result COMMAND=RESULT]...] [--admin-package FILE]
//              [--admin-packages COUNT] [--admin-unasked CALLBACK:COUNT:MILLISECONDS]
//              [--server-message BYTES [--server-messages COUNT]]
//              [--notice BYTES [--notices COUNT]]
//              [--server-message-text TEXT] [--notice-text TEXT]
//              [--server-message-file FILE] [--repeat-texts]
//              [--trickle BYTES | --trickle-compressed BYTES] [--trickle-every MILLISECONDS]
//              [--read-rate BYTES] [--send-rate BYTES] [--time-requests COUNT]
//              [--slow-after-bind] [--mss BYTES] [--hubs COUNT] [--report-reads]
//              [--report-streamed] [--hold-stream] [--report-logins]
//
// Up to 4096 devices (as many as 16 hubs of 256) in up to 255 groups, the
// most a hub can number. Groups are numbered from 1 and named "Group 1",
// "Group 2" ... as a hub names them; devices are spread over them in turn. A
// client shows no device of group 0 in its window (the hub's "no group"), so
// --first-group 0 is for tests of that number. --group-name sets the word before the number; an
// empty one leaves the groups without names.
//
// With --password every device asks for that password before its first bind.
// Binds of a device or group named by --silent-device or --silent-group are
// taken in and never answered. A device or group named by --taken-device or
// --taken-group is in use by another client from the start, and its binds
// are refused as in use elsewhere.
//
// With --admin-layout the hub offers its administration: after each login
// it sends the package, the XRC objects of FILE (its "mainDialog" among
// them) with the script of --admin-script, enciphered under the
// administrator password (default empty). It answers each remote execution
// with the result given for its command by --admin-result (default "OK"),
// the request's callback name and its data, takes password changes, and
// prints one line per administration request it received ("admin: exec
// COMMAND CALLBACK DATA", "admin: password NEW"). With --admin-package the
// package sent is the bytes of FILE as they are (enciphered by whoever
// wrote them; empty too), in place of the layout and script.
//
// With --admin-packages the package goes COUNT times after each login, as
// from a hub that keeps sending it.
//
// With --admin-unasked the hub, once it has answered its first remote
// execution, sends COUNT answers nobody asked for naming the script
// function CALLBACK, with the results "1", "2", ... and no data, one every
// MILLISECONDS, to every client.
//
// With --server-message the hub sends, after each login's records, a
// message for the user (a box of its own) whose text is BYTES long: "Server
// message 1 " filled up with digits; with --server-messages, COUNT of them,
// numbered. --notice and --notices do the same with notices ("Notice 1 ...").
// With --repeat-texts every text is the first one again, made once, so the
// hub keeps up with a client however large its texts.
// BYTES is at most the text a message can carry (9 MiB less its headers).
// --server-message-text and --notice-text send TEXT itself instead (its bytes
// as given, in any encoding), once unless a count is given;
// --server-message-file the bytes of FILE (texts too long for a command
// line, or made to compress so much and no more).
//
// With --trickle the hub begins a message it never finishes: once a login's
// records have gone, a frame announcing a message of BYTES (its own header
// with it), then one byte of the rest every --trickle-every MILLISECONDS
// (1000 by default), each in a TLS record of its own, and nothing else from
// then on (with --hold-stream, from SIGUSR1 on). --trickle-compressed
// announces a compressed body of BYTES instead.
//
// With --report-pings it prints "ping" for each ping a client sends, and
// with --report-logins "login SERIAL" for each login a client completes.
//
// --fault reset-after-login resets each connection once the client has
// completed its login and taken the records after it, as a hub that keeps
// dropping its clients.
//
// A hub behind a slow link that keeps asking: with --read-rate it reads at
// most BYTES a second of what a client sends, with --send-rate it sends at
// most BYTES a second (a large answer then takes its time on the wire, and
// what follows it, ping replies too, waits behind it), and with
// --time-requests it sends COUNT time requests each second, all from the
// login on, or from the client's first use of a device on with
// --slow-after-bind. --mss sets the largest TCP segment its connections
// announce (as on a real network; loopback's is some 64 KiB). With
// --report-reads it prints, each second, "read N time replies" with the
// number of time replies it took in during that second.
//
// With --report-streamed it prints "streamed SERIAL" once the client has
// read all a session sends after a login (texts, packages): the session asks
// the time after the last of it, and prints when the client answers. With
// --hold-stream that stream waits until the program gets SIGUSR1.
//
// With --hubs it serves COUNT hubs at once, each on a port of its own, with
// the same options but for the serial and name, which get " 1", " 2" ...
// (serial "-1", "-2" ...), and one certificate for all; it prints the
// "listening" line of each.
//
// Prints "vnx-simhub listening on ADDRESS:PORT" once it serves, then runs
// until SIGINT or SIGTERM.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/simhub/SimCertificate.h"
#include "tests/support/simhub/SimHubMessages.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace simhub;

namespace {

bool readWhole(const std::string& path, std::string* out) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    *out = text.str();
    return true;
}

bool parseFault(const std::string& name, SimHubFault* fault) {
    static const std::map<std::string, SimHubFault> faults = {
        {"none", SimHubFault::None},
        {"silent", SimHubFault::GoSilent},
        {"stall-handshake", SimHubFault::StallHandshake},
        {"no-login", SimHubFault::NeverAnswerLogin},
        {"oversized-frame", SimHubFault::OversizedFrame},
        {"short-frame", SimHubFault::ShortFrame},
        {"bad-lz4", SimHubFault::BadLz4},
        {"length-mismatch", SimHubFault::LengthMismatch},
        {"close-mid-frame", SimHubFault::CloseMidFrame},
        {"stop-reading", SimHubFault::StopReading},
        {"stop-reading-after-login", SimHubFault::StopReadingAfterLogin},
        {"reset-after-login", SimHubFault::ResetAfterLogin},
    };
    auto it = faults.find(name);
    if (it == faults.end())
        return false;
    *fault = it->second;
    return true;
}

bool parseCount(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value > max)
        return false;
    *out = value;
    return true;
}

// CALLBACK:COUNT:MILLISECONDS of --admin-unasked.
bool parseUnasked(const std::string& text, SimAdminOptions::UnaskedAnswers* out) {
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (first == 0 || second == std::string::npos)
        return false;
    unsigned long count = 0;
    unsigned long milliseconds = 0;
    if (!parseCount(text.substr(first + 1, second - first - 1).c_str(), 1000000, &count) ||
        !parseCount(text.substr(second + 1).c_str(), 60000, &milliseconds))
        return false;
    out->callback = text.substr(0, first);
    out->count = count;
    out->interval = std::chrono::milliseconds(milliseconds);
    return true;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: vnx-simhub [--port N] [--listen ADDRESS] [--plain] [--report-pings]\n"
        "                  [--name NAME]\n"
        "                  [--serial SERIAL] [--devices N] [--groups N]\n"
        "                  [--usb-devices N] [--first-group N] [--group-name TEXT]\n"
        "                  [--cert FILE --key FILE] [--fault NAME] [--password TEXT]\n"
        "                  [--silent-device ADDRESS]... [--silent-group NUMBER]...\n"
        "                  [--taken-device ADDRESS]... [--taken-group NUMBER]...\n"
        "                  [--admin-layout FILE [--admin-script FILE]\n"
        "                   [--admin-password TEXT] [--admin-result COMMAND=RESULT]...]\n"
        "                  [--admin-package FILE] [--admin-packages COUNT]\n"
        "                  [--admin-unasked CALLBACK:COUNT:MILLISECONDS]\n"
        "                  [--server-message BYTES [--server-messages COUNT]]\n"
        "                  [--notice BYTES [--notices COUNT]]\n"
        "                  [--server-message-text TEXT] [--notice-text TEXT]\n"
        "                  [--server-message-file FILE] [--repeat-texts]\n"
        "                  [--trickle BYTES | --trickle-compressed BYTES]\n"
        "                  [--trickle-every MILLISECONDS]\n"
        "                  [--read-rate BYTES] [--send-rate BYTES] [--time-requests COUNT]\n"
        "                  [--slow-after-bind] [--mss BYTES] [--hubs COUNT] [--report-reads]\n"
        "                  [--report-streamed] [--hold-stream] [--report-logins]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    SimHubOptions options;
    unsigned long deviceCount = 2;
    unsigned long usbDeviceCount = 0;
    unsigned long groupCount = 1;
    unsigned long firstGroup = 1;
    std::string groupName = "Group";
    std::string certFile;
    std::string keyFile;
    std::string password;
    std::set<unsigned long> silentDevices;
    std::set<unsigned long> silentGroups;
    std::set<unsigned long> takenDevices;
    std::set<unsigned long> takenGroups;
    std::string adminLayoutFile;
    std::string adminScriptFile;
    std::string adminPackageFile;
    unsigned long adminPackages = 1;
    unsigned long serverMessages = 1;
    unsigned long notices = 1;
    unsigned long hubCount = 1;
    bool reportReads = false;
    bool reportStreamed = false;
    bool reportLogins = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long number = 0;
        if (arg == "--plain") {
            options.tls = false;
            continue;
        }
        if (arg == "--slow-after-bind") {
            options.slowLink.fromFirstBind = true;
            continue;
        }
        if (arg == "--report-reads") {
            reportReads = true;
            continue;
        }
        if (arg == "--report-streamed") {
            reportStreamed = true;
            continue;
        }
        if (arg == "--hold-stream") {
            options.holdStream = true;
            continue;
        }
        if (arg == "--repeat-texts") {
            options.serverMessages.repeated = true;
            options.notices.repeated = true;
            continue;
        }
        if (arg == "--report-logins") {
            reportLogins = true;
            continue;
        }
        if (arg == "--report-pings") {
            options.onPing = [] {
                std::printf("ping\n");
                std::fflush(stdout);
            };
            continue;
        }
        if (!value)
            return usage();
        ++i;
        if (arg == "--port" && parseCount(value, 65535, &number)) {
            options.port = static_cast<uint16_t>(number);
        } else if (arg == "--listen") {
            options.listenAddress = value;
        } else if (arg == "--name") {
            options.name = value;
        } else if (arg == "--serial") {
            options.serial = value;
        } else if (arg == "--devices" && parseCount(value, 4096, &number)) {
            deviceCount = number;
        } else if (arg == "--usb-devices" && parseCount(value, 16, &number)) {
            usbDeviceCount = number;
        } else if (arg == "--groups" && parseCount(value, 255, &number)) {
            groupCount = number;
        } else if (arg == "--first-group" && parseCount(value, 255, &number)) {
            firstGroup = number;
        } else if (arg == "--group-name") {
            groupName = value;
        } else if (arg == "--cert") {
            certFile = value;
        } else if (arg == "--key") {
            keyFile = value;
        } else if (arg == "--password") {
            password = value;
        } else if (arg == "--silent-device" && parseCount(value, 0xffffffffUL, &number)) {
            silentDevices.insert(number);
        } else if (arg == "--silent-group" && parseCount(value, 255, &number)) {
            silentGroups.insert(number);
        } else if (arg == "--taken-device" && parseCount(value, 0xffffffffUL, &number)) {
            takenDevices.insert(number);
        } else if (arg == "--taken-group" && parseCount(value, 255, &number)) {
            takenGroups.insert(number);
        } else if (arg == "--admin-layout") {
            adminLayoutFile = value;
        } else if (arg == "--admin-script") {
            adminScriptFile = value;
        } else if (arg == "--admin-package") {
            adminPackageFile = value;
        } else if (arg == "--admin-packages" && parseCount(value, 100000, &number)) {
            adminPackages = number;
        } else if (arg == "--admin-unasked" && parseUnasked(value, &options.admin.unasked)) {
        } else if (arg == "--server-message" && parseCount(value, MAX_SIM_TEXT, &number)) {
            options.serverMessages.bytes = static_cast<uint32_t>(number);
        } else if (arg == "--server-messages" && parseCount(value, 100000, &number)) {
            serverMessages = number;
        } else if (arg == "--notice" && parseCount(value, MAX_SIM_TEXT, &number)) {
            options.notices.bytes = static_cast<uint32_t>(number);
        } else if (arg == "--notices" && parseCount(value, 100000, &number)) {
            notices = number;
        } else if (arg == "--server-message-text" && value && *value &&
                   std::strlen(value) <= MAX_SIM_TEXT) {
            options.serverMessages.text = value;
        } else if (arg == "--server-message-file") {
            if (!readWhole(value, &options.serverMessages.text) ||
                options.serverMessages.text.empty() ||
                options.serverMessages.text.size() > MAX_SIM_TEXT) {
                std::fprintf(stderr, "vnx-simhub: cannot read a text from %s\n", value);
                return 1;
            }
        } else if ((arg == "--trickle" || arg == "--trickle-compressed") &&
                   parseCount(value, MAX_MESSAGE_SIZE, &number) && number >= PROTOCOL_HEADER_SIZE) {
            options.trickle.bytes = static_cast<uint32_t>(number);
            options.trickle.compressed = arg == "--trickle-compressed";
        } else if (arg == "--trickle-every" && parseCount(value, 600000, &number) && number > 0) {
            options.trickle.every = std::chrono::milliseconds(number);
        } else if (arg == "--notice-text" && value && *value &&
                   std::strlen(value) <= MAX_SIM_TEXT) {
            options.notices.text = value;
        } else if (arg == "--read-rate" && parseCount(value, 1UL << 30, &number)) {
            options.slowLink.readBytesPerSecond = static_cast<uint32_t>(number);
        } else if (arg == "--send-rate" && parseCount(value, 1UL << 30, &number)) {
            options.slowLink.sendBytesPerSecond = static_cast<uint32_t>(number);
        } else if (arg == "--time-requests" && parseCount(value, 1000000, &number)) {
            options.slowLink.timeRequestsPerSecond = static_cast<uint32_t>(number);
        } else if (arg == "--mss" && parseCount(value, 65535, &number) && number >= 88) {
            options.maxSegment = static_cast<int>(number);
        } else if (arg == "--hubs" && parseCount(value, 1000, &number) && number >= 1) {
            hubCount = number;
        } else if (arg == "--admin-password") {
            options.admin.password = value;
        } else if (arg == "--admin-result" && std::strchr(value, '=')) {
            const std::string pair = value;
            options.admin.results[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
        } else if (arg == "--fault" && parseFault(value, &options.fault)) {
        } else {
            return usage();
        }
    }
    if (certFile.empty() != keyFile.empty())
        return usage();
    if (!certFile.empty() &&
        (!readWhole(certFile, &options.certificatePem) || !readWhole(keyFile, &options.keyPem))) {
        std::fprintf(stderr, "vnx-simhub: cannot read %s or %s\n", certFile.c_str(),
                     keyFile.c_str());
        return 1;
    }
    if (!adminLayoutFile.empty() || !adminPackageFile.empty()) {
        std::string layout;
        std::string script;
        std::string package;
        if ((!adminLayoutFile.empty() && !readWhole(adminLayoutFile, &layout)) ||
            (!adminScriptFile.empty() && !readWhole(adminScriptFile, &script)) ||
            (!adminPackageFile.empty() && !readWhole(adminPackageFile, &package))) {
            std::fprintf(stderr, "vnx-simhub: cannot read %s, %s or %s\n", adminLayoutFile.c_str(),
                         adminScriptFile.c_str(), adminPackageFile.c_str());
            return 1;
        }
        if (!adminLayoutFile.empty())
            options.admin.document = adminDocument(layout, script);
        if (!adminPackageFile.empty())
            options.admin.package = package;
        options.admin.sendPackageAfterLogin = true;
        options.admin.packageCopies = adminPackages;
        options.admin.logSink = [](const std::string& line) {
            std::printf("admin: %s\n", line.c_str());
            std::fflush(stdout);
        };
        options.remoteAdmin = true;
    } else if (!adminScriptFile.empty()) {
        return usage();
    }
    if (options.serverMessages.bytes || !options.serverMessages.text.empty())
        options.serverMessages.count = serverMessages;
    if (options.notices.bytes || !options.notices.text.empty())
        options.notices.count = notices;
    if (groupCount && firstGroup + groupCount - 1 > 255)
        return usage();
    for (unsigned long g = firstGroup; g < firstGroup + groupCount; ++g) {
        SimGroup group;
        group.group = static_cast<uint8_t>(g);
        if (!groupName.empty())
            group.nickname = groupName + " " + std::to_string(g);
        group.answersBinds = !silentGroups.count(g);
        if (takenGroups.count(g)) {
            group.state = 3;
            group.holder = otherClient();
        }
        options.groups.push_back(group);
    }
    for (unsigned long d = 0; d < deviceCount; ++d) {
        SimDevice device;
        device.address = static_cast<uint32_t>(d + 1);
        device.group = groupCount ? static_cast<uint8_t>(firstGroup + d % groupCount) : 0;
        device.product = "Sim Device " + std::to_string(d + 1);
        device.serial = "SERIAL" + std::to_string(d + 1);
        device.password = password;
        device.answersBinds = !silentDevices.count(device.address);
        if (takenDevices.count(device.address)) {
            device.state = 3;
            device.holder = otherClient();
        }
        options.devices.push_back(device);
    }
    // Simulated USB loopback devices behind the plain ones: device k (from 1)
    // has product id 0x5e20 + k, runs at high speed when k is odd and at
    // full speed otherwise.
    for (unsigned long k = 1; k <= usbDeviceCount; ++k) {
        testing_support::SimUsbDeviceConfig usb;
        usb.productId = static_cast<uint16_t>(0x5e20 + k);
        usb.speed = k % 2 ? testing_support::UsbSpeed::High : testing_support::UsbSpeed::Full;
        usb.product = "Sim Loopback " + std::to_string(k);
        usb.serial = "SIMUSB-" + std::to_string(k);
        SimDevice device;
        device.address = static_cast<uint32_t>(deviceCount + k);
        device.group = groupCount ? static_cast<uint8_t>(firstGroup + (k - 1) % groupCount) : 0;
        device.idVendor = usb.vendorId;
        device.idProduct = usb.productId;
        device.vendor = usb.manufacturer;
        device.product = usb.product;
        device.serial = usb.serial;
        options.devices.push_back(device);
        options.usbDevices[device.address] = usb;
    }

    // Signals are taken by sigwait on this thread only.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // Received messages are only counted: a long run keeps nothing of them.
    options.keepReceived = false;
    std::string error;
    const std::string address = options.listenAddress;
    const bool tls = options.tls;
    if (tls && hubCount > 1 && options.certificatePem.empty()) {
        const SimCertificate made = makeSimCertificate(2048, options.name);
        options.certificatePem = made.certificatePem;
        options.keyPem = made.keyPem;
    }
    std::vector<std::unique_ptr<SimulatedHub>> hubs;
    for (unsigned long i = 1; i <= hubCount; ++i) {
        SimHubOptions own = options;
        if (hubCount > 1) {
            own.serial += "-" + std::to_string(i);
            own.name += " " + std::to_string(i);
            own.uuid[14] = static_cast<uint8_t>(i >> 8);
            own.uuid[15] = static_cast<uint8_t>(i);
        }
        if (reportStreamed) {
            own.onStreamedAfterLogin = [serial = own.serial] {
                std::printf("streamed %s\n", serial.c_str());
                std::fflush(stdout);
            };
        }
        if (reportLogins) {
            own.onLoginComplete = [serial = own.serial] {
                std::printf("login %s\n", serial.c_str());
                std::fflush(stdout);
            };
        }
        std::unique_ptr<SimulatedHub> hub = SimulatedHub::start(std::move(own), &error);
        if (!hub) {
            std::fprintf(stderr, "vnx-simhub: %s\n", error.c_str());
            return 1;
        }
        std::printf("vnx-simhub listening on %s:%u (%s)\n", address.c_str(), hub->port(),
                    tls ? "tls" : "plain");
        // Each hub's line as it serves: whoever waits for them waits for
        // one hub at a time, not for all of them on a busy machine.
        std::fflush(stdout);
        hubs.push_back(std::move(hub));
    }
    std::atomic<bool> ending{false};
    std::thread reporter;
    if (reportReads) {
        reporter = std::thread([&] {
            size_t before = 0;
            auto next = std::chrono::steady_clock::now();
            while (!ending) {
                // A line printed late (a busy machine held this thread)
                // starts the next second afresh: lines made up at once
                // would each cover a moment and read as seconds in which
                // nothing was read.
                const auto printed = std::chrono::steady_clock::now();
                if (printed - next > std::chrono::milliseconds(100))
                    next = printed;
                next += std::chrono::seconds(1);
                while (!ending && std::chrono::steady_clock::now() < next)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                size_t now = 0;
                for (const auto& hub : hubs)
                    now += hub->receivedCount(MSG_TIME_REPLY);
                std::printf("read %zu time replies\n", now - before);
                std::fflush(stdout);
                before = now;
            }
        });
    }
    int received = 0;
    while (sigwait(&signals, &received) == 0 && received == SIGUSR1) {
        for (const auto& hub : hubs)
            hub->releaseStream();
    }
    ending = true;
    if (reporter.joinable())
        reporter.join();
    for (const auto& hub : hubs)
        hub->stop();
    return 0;
}
