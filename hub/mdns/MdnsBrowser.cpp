/*
 * Runs one DNS-SD browse period on Avahi's embedded server, driven by a simple-poll loop whose
 * poll function is replaced so that quiet waits add up as idle time and failures are recorded.
 * init makes the poll, a watch on the stop descriptor and a server that only listens and asks over
 * IPv4; startBrowse adds the service browser; run iterates until the idle limit, a stop or a poll
 * failure. Each new instance the browser sees starts a resolver that is kept in resolvers with the
 * instance's full name, and each resolver's answer removes and frees it. The first IPv4 answer for
 * an instance, compared in lower case through reported, reaches onService. The order is construct,
 * init, startBrowse, run, then stopBrowse or the destructor.
 */
#include "hub/mdns/MdnsBrowser.h"

#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <avahi-core/core.h>
#include <avahi-core/lookup.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "hub/mdns/AvahiLogRoute.h"

namespace {

// The longest single wait handed to each poll iteration; run's idle limit is idleTicks times this,
// so 5 ticks end the period after 5000 ms of quiet waits.
constexpr int POLL_WAIT_MS = 1000;

// Only ASCII letters change; the cast to unsigned char keeps bytes above 127 valid input for
// tolower. Two instance names that differ only in letter case thus count as one in reported.
std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The instance's full name, so that two instances of one name in different
// types or domains stay apart; empty when Avahi cannot join the parts.
std::string instanceName(const char* name, const char* type, const char* domain) {
    // Joining fails (a negative result) when the escaped name does not fit this buffer or a part
    // is not valid; the empty result makes onBrowseNew pass the instance over.
    char full[AVAHI_DOMAIN_NAME_MAX];
    if (avahi_service_name_join(full, sizeof full, name, type, domain) < 0)
        return std::string();
    return full;
}

std::string dottedQuad(const AvahiAddress& address) {
    // The address is kept in network order: its first byte is the first
    // byte of the dotted form.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address.data.ipv4.address);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

}  // namespace

struct MdnsBrowser::Callbacks {
    // Avahi's simple poll calls this in place of poll on each iteration. Interrupted calls are
    // retried so a signal does not end the period. A wait that times out adds its whole timeout to
    // idleMs, for example 1000 ms. A wait that saw traffic adds nothing and does not reset the
    // sum. A wait can be shorter than POLL_WAIT_MS when an Avahi timer is due sooner; it then adds
    // only its own length.
    static int poll(struct pollfd* fds, unsigned int count, int timeoutMs, void* userdata) {
        auto* self = static_cast<MdnsBrowser*>(userdata);
        int result;
        do {
            result = ::poll(fds, count, timeoutMs);
        } while (result < 0 && errno == EINTR);
        if (result == 0) {
            self->idleMs += timeoutMs;
        } else if (result < 0) {
            self->failedPollResult = result;
            self->failedPollErrno = errno;
        }
        return result;
    }

    // Reading the descriptor empties it, so the poll stops reporting it readable on every wait;
    // run's check at the top of its loop then ends the period.
    static void stopReadable(AvahiWatch*, int, AvahiWatchEvent, void* userdata) {
        static_cast<MdnsBrowser*>(userdata)->stop.drain();
    }

    static void browse(AvahiSServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char* name, const char* type,
                       const char* domain, AvahiLookupResultFlags, void* userdata) {
        // Removals, the end of the cached answers and browse failures start
        // nothing; the period runs its course.
        if (event != AVAHI_BROWSER_NEW || !name || !type || !domain)
            return;
        static_cast<MdnsBrowser*>(userdata)->onBrowseNew(interface, protocol, name, type, domain);
    }

    // Failures, timeouts and non-IPv4 answers are still passed on, with a null address, so that
    // onResolved frees every resolver once.
    static void resolve(AvahiSServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                        AvahiResolverEvent event, const char*, const char*, const char*,
                        const char*, const AvahiAddress* address, uint16_t port, AvahiStringList*,
                        AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<MdnsBrowser*>(userdata);
        if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
            const std::string text = dottedQuad(*address);
            self->onResolved(resolver, &text, port);
        } else {
            self->onResolved(resolver, nullptr, 0);
        }
    }
};

// Avahi's log lines are routed before any Avahi object exists, so even the server's start-up lines
// go to the process's log.
MdnsBrowser::MdnsBrowser(MdnsStopSignal& stop, ServiceCallback onService)
    : stop(stop), onService(std::move(onService)) {
    routeAvahiLogToWxLog();
}

// Each object is freed before the one it was made from: resolvers and browser before the server,
// the server and the stop watch before the poll. Each step is skipped when init did not get that
// far.
MdnsBrowser::~MdnsBrowser() {
    stopBrowse();
    if (server)
        avahi_server_free(server);
    if (stopWatch)
        avahi_simple_poll_get(poll)->watch_free(stopWatch);
    if (poll)
        avahi_simple_poll_free(poll);
}

// A failed poll allocation returns AVAHI_ERR_NO_MEMORY before anything else exists. Without a stop
// descriptor no watch is made, and a stop is then seen only after the current wait.
int MdnsBrowser::init() {
    poll = avahi_simple_poll_new();
    if (!poll)
        return AVAHI_ERR_NO_MEMORY;
    // Set before the server is made and before any iteration, so every poll goes through
    // Callbacks::poll and its idle accounting.
    avahi_simple_poll_set_func(poll, &Callbacks::poll, this);
    const AvahiPoll* api = avahi_simple_poll_get(poll);
    if (stop.descriptor() != -1) {
        stopWatch =
            api->watch_new(api, stop.descriptor(), AVAHI_WATCH_IN, &Callbacks::stopReadable, this);
    }

    AvahiServerConfig config;
    avahi_server_config_init(&config);
    config.use_ipv4 = 1;
    config.use_ipv6 = 0;
    config.publish_hinfo = 0;
    config.publish_addresses = 0;
    config.publish_workstation = 0;
    config.publish_domain = 0;
    config.publish_a_on_ipv6 = 0;
    config.publish_aaaa_on_ipv4 = 0;
    config.disable_publishing = 1;
    // Hubs are found on the local link only: no unicast DNS traffic.
    config.enable_wide_area = 0;
    // The reflector would forward mDNS traffic between interfaces; this stack only listens and
    // asks.
    config.enable_reflector = 0;
    int error = 0;
    server = avahi_server_new(api, &config, nullptr, nullptr, &error);
    avahi_server_config_free(&config);
    // A failed start with no error code still returns AVAHI_ERR_FAILURE, so the caller always sees
    // a nonzero code on failure.
    if (!server)
        return error != 0 ? error : AVAHI_ERR_FAILURE;
    return 0;
}

// Without a server (init not called or failed) this returns AVAHI_ERR_BAD_STATE. The browse covers
// every interface (AVAHI_IF_UNSPEC) but only IPv4.
int MdnsBrowser::startBrowse(const std::string& serviceType, const std::string& domain) {
    if (!server)
        return AVAHI_ERR_BAD_STATE;
    browser = avahi_s_service_browser_new(server, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                          serviceType.c_str(), domain.c_str(),
                                          AVAHI_LOOKUP_USE_MULTICAST, &Callbacks::browse, this);
    if (!browser) {
        const int error = avahi_server_errno(server);
        return error != 0 ? error : AVAHI_ERR_FAILURE;
    }
    return 0;
}

// idleMs starts again at zero on each call, so each period counts its own quiet time. With
// idleTicks 3 the limit is 3000 ms: three quiet one-second waits end the period. With idleTicks 0
// the period ends after its first successful iteration.
MdnsBrowser::RunEnd MdnsBrowser::run(unsigned idleTicks) {
    const long long idleLimitMs = static_cast<long long>(idleTicks) * POLL_WAIT_MS;
    idleMs = 0;
    for (;;) {
        // Checked before each wait, so a stop requested before run returns without any polling.
        if (stop.isRequested())
            return RunEnd::StopRequested;
        const int result = avahi_simple_poll_iterate(poll, POLL_WAIT_MS);
        if (result < 0) {
            // Callbacks::poll records the failing poll itself; a failure elsewhere inside the
            // iteration is recorded here only when nothing was recorded before.
            if (failedPollResult == 0) {
                failedPollResult = result;
                failedPollErrno = errno;
            }
            return RunEnd::PollFailed;
        }
        if (idleMs >= idleLimitMs)
            return RunEnd::IdleTicks;
    }
}

// Resolvers are freed before the browser. A second call finds nothing left to free. reported is
// kept, so instances already reported stay suppressed if browsing starts again on this object.
void MdnsBrowser::stopBrowse() {
    for (PendingResolve& pending : resolvers)
        avahi_s_service_resolver_free(pending.resolver);
    resolvers.clear();
    if (browser) {
        avahi_s_service_browser_free(browser);
        browser = nullptr;
    }
}

// The instance name is not reserved here, so several resolvers for one instance can be pending at
// once. An instance answering on two interfaces gets two resolvers; the first IPv4 answer reports
// it, and the second is dropped because the instance is already in reported.
void MdnsBrowser::onBrowseNew(int interface, int protocol, const char* name, const char* type,
                              const char* domain) {
    const std::string instance = instanceName(name, type, domain);
    if (instance.empty() || reported.count(lowerAscii(instance)))
        return;
    // One resolver per interface the instance answers on: the first to find
    // an IPv4 address reports it.
    AvahiSServiceResolver* resolver = avahi_s_service_resolver_new(
        server, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
        AVAHI_LOOKUP_USE_MULTICAST, &Callbacks::resolve, this);
    // When Avahi cannot make the resolver, the instance is passed over on that interface.
    if (resolver)
        resolvers.push_back({resolver, instance});
}

// The entry is erased before the resolver is freed, so resolvers never holds a freed pointer that
// stopBrowse would free again.
void MdnsBrowser::onResolved(AvahiSServiceResolver* resolver, const std::string* address,
                             uint16_t port) {
    std::string instance;
    auto it = std::find_if(resolvers.begin(), resolvers.end(),
                           [resolver](const PendingResolve& p) { return p.resolver == resolver; });
    if (it != resolvers.end()) {
        instance = it->instance;
        resolvers.erase(it);
    }
    // Answered or not, a resolver serves once; Avahi allows the free inside
    // its own callback.
    avahi_s_service_resolver_free(resolver);

    // A failed answer, or one whose resolver is not in the list, reports nothing.
    if (!address || instance.empty())
        return;
    // insert gives false for an instance already reported, in any letter case.
    if (!reported.insert(lowerAscii(instance)).second)
        return;
    // The callback receives the instance name in its original case; only the dedupe key is
    // lowered.
    onService({instance, *address, port});
}
