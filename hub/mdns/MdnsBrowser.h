#pragma once
// One browse period of multicast DNS (DNS-SD) on Avahi's embeddable stack,
// run wholly on the calling thread: every Avahi object is made, polled,
// called back and freed there. No avahi-daemon and no D-Bus are involved;
// the stack only listens and asks (publishing is off) and speaks IPv4.
//
// Each service instance seen is resolved to an IPv4 address and port and
// reported at most once per period, however many interfaces it answers on.
// Every resolver still waiting when the period ends is stopped and freed.

#include <cstdint>
#include <functional>
#include <list>
#include <set>
#include <string>

#include "hub/mdns/MdnsStopSignal.h"

struct AvahiSimplePoll;
struct AvahiServer;
struct AvahiSServiceBrowser;
struct AvahiSServiceResolver;
struct AvahiWatch;

class MdnsBrowser {
public:
    struct Service {
        std::string instance;  // the instance's full, escaped domain name
        std::string address;   // dotted IPv4
        uint16_t port = 0;
    };
    using ServiceCallback = std::function<void(const Service&)>;

    enum class RunEnd { IdleTicks, StopRequested, PollFailed };

    // The callback runs on this thread, inside run().
    MdnsBrowser(MdnsStopSignal& stop, ServiceCallback onService);
    ~MdnsBrowser();
    MdnsBrowser(const MdnsBrowser&) = delete;
    MdnsBrowser& operator=(const MdnsBrowser&) = delete;

    // 0, or the Avahi error code (negative) when the stack cannot start, for
    // instance because another stack holds the mDNS port for itself.
    int init();
    // 0 or the Avahi error code. Needs a successful init.
    int startBrowse(const std::string& serviceType, const std::string& domain);
    // Polls in waits of at most one second until the waits that ended
    // without traffic add up to idleTicks seconds, a stop is requested, or
    // the poll fails.
    RunEnd run(unsigned idleTicks);
    // The failed poll's result and error number (after RunEnd::PollFailed).
    int pollResult() const { return failedPollResult; }
    int pollErrno() const { return failedPollErrno; }
    // Ends the browse and frees every resolver; the destructor does it too.
    void stopBrowse();

private:
    struct Callbacks;
    friend struct Callbacks;
    struct PendingResolve {
        AvahiSServiceResolver* resolver;
        std::string instance;
    };

    void onBrowseNew(int interface, int protocol, const char* name, const char* type,
                     const char* domain);
    // address: the dotted IPv4 address, or null when the resolve failed or
    // gave no IPv4 address.
    void onResolved(AvahiSServiceResolver* resolver, const std::string* address, uint16_t port);

    MdnsStopSignal& stop;
    ServiceCallback onService;

    AvahiSimplePoll* poll = nullptr;
    AvahiWatch* stopWatch = nullptr;
    AvahiServer* server = nullptr;
    AvahiSServiceBrowser* browser = nullptr;
    std::list<PendingResolve> resolvers;
    // Instances reported this period, lower case.
    std::set<std::string> reported;

    // Milliseconds of waiting that ended without traffic.
    long long idleMs = 0;
    int failedPollResult = 0;
    int failedPollErrno = 0;
};
