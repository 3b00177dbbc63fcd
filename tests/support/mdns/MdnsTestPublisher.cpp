/*
 * Publishes mDNS service records, plus one IPv4 address record per distinct host, from an Avahi
 * core server on the publisher's own thread. start launches threadRoutine with a promise. The
 * thread adds all entries to one entry group through addEntries, then polls in 100 ms steps while
 * groupChanged records the outcome in a PublishState used only on that thread. The first of
 * establishment, error or stop fulfils the promise, and start waits up to 20 seconds for it. stop
 * sets the atomic flag and joins, after which the server is freed.
 */
#include "tests/support/mdns/MdnsTestPublisher.h"

#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-core/core.h>
#include <avahi-core/publish.h>

#include <chrono>
#include <set>

#include "hub/mdns/AvahiLogRoute.h"

namespace testing_support {

namespace {

using namespace std::chrono_literals;

struct PublishState {
    const std::vector<MdnsTestPublisher::Instance>* instances = nullptr;
    AvahiSEntryGroup* group = nullptr;
    std::string error;
    bool established = false;
};

// Runs inside avahi_simple_poll_iterate. A later state can overwrite an earlier error, and the
// loop reports whichever it sees first.
void groupChanged(AvahiServer*, AvahiSEntryGroup*, AvahiEntryGroupState state, void* userdata) {
    auto* publish = static_cast<PublishState*>(userdata);
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED)
        publish->established = true;
    if (state == AVAHI_ENTRY_GROUP_COLLISION)
        publish->error = "name collision";
    if (state == AVAHI_ENTRY_GROUP_FAILURE)
        publish->error = "entry group failure";
}

std::string addEntries(AvahiServer* server, PublishState* publish) {
    publish->group = avahi_s_entry_group_new(server, groupChanged, publish);
    if (!publish->group)
        return avahi_strerror(avahi_server_errno(server));
    // An instance with empty ipv4 is not inserted here, so a later instance of the same host can
    // still add its address record; a second address for an already done host is ignored.
    std::set<std::string> hostsDone;
    for (const MdnsTestPublisher::Instance& instance : *publish->instances) {
        if (!instance.ipv4.empty() && hostsDone.insert(instance.host).second) {
            AvahiAddress address;
            if (!avahi_address_parse(instance.ipv4.c_str(), AVAHI_PROTO_INET, &address)) {
                return "bad address " + instance.ipv4;
            }
            const int error =
                avahi_server_add_address(server, publish->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                         AvahiPublishFlags(0), instance.host.c_str(), &address);
            if (error < 0)
                return avahi_strerror(error);
        }
        const int error = avahi_server_add_service(
            server, publish->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
            instance.name.c_str(), instance.type.c_str(), nullptr, instance.host.c_str(),
            instance.port, nullptr);
        if (error < 0)
            return avahi_strerror(error);
    }
    // Nothing is announced before commit; probing follows, so an empty return means only that the
    // group was accepted, and groupChanged reports the outcome later.
    const int error = avahi_s_entry_group_commit(publish->group);
    return error < 0 ? avahi_strerror(error) : std::string();
}

}  // namespace

MdnsTestPublisher::~MdnsTestPublisher() {
    stop();
}

std::string MdnsTestPublisher::start(const std::vector<Instance>& instances) {
    // stopping is reset only after the old thread is joined, else the new thread would leave its
    // loop at once.
    stop();
    stopping = false;
    std::promise<std::string> ready;
    std::future<std::string> answer = ready.get_future();
    thread = std::thread(&MdnsTestPublisher::threadRoutine, this, instances, std::move(ready));
    // On timeout the thread keeps running; the next stop or the destructor joins it.
    if (answer.wait_for(20s) != std::future_status::ready)
        return "publisher not established";
    return answer.get();
}

void MdnsTestPublisher::stop() {
    if (!thread.joinable())
        return;
    stopping = true;
    thread.join();
}

void MdnsTestPublisher::threadRoutine(std::vector<Instance> instances,
                                      std::promise<std::string> ready) {
    routeAvahiLogToWxLog();
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    AvahiServerConfig config;
    avahi_server_config_init(&config);
    // Only what addEntries adds appears on the network: the server's own host, address and domain
    // records, IPv6 and wide-area lookup are off.
    config.use_ipv6 = 0;
    config.publish_hinfo = 0;
    config.publish_addresses = 0;
    config.publish_workstation = 0;
    config.publish_domain = 0;
    config.enable_wide_area = 0;
    avahi_free(config.host_name);
    config.host_name = avahi_strdup("vnx-test-publisher");
    int error = 0;
    AvahiServer* server =
        avahi_server_new(avahi_simple_poll_get(poll), &config, nullptr, nullptr, &error);
    avahi_server_config_free(&config);

    PublishState publish;
    publish.instances = &instances;
    bool answered = false;
    if (!server) {
        ready.set_value(std::string("publisher server: ") + avahi_strerror(error));
        answered = true;
    } else {
        publish.error = addEntries(server, &publish);
    }
    // The answer is checked after each iterate, so it follows the callbacks that iterate ran; the
    // stop flag is seen within about 100 ms.
    while (!stopping && server) {
        if (!answered && (publish.established || !publish.error.empty())) {
            ready.set_value(publish.error);
            answered = true;
        }
        if (avahi_simple_poll_iterate(poll, 100) != 0)
            break;
    }
    // Ensures start's future gets exactly one value on every path.
    if (!answered)
        ready.set_value("publisher stopped before it was established");
    if (server)
        avahi_server_free(server);
    avahi_simple_poll_free(poll);
}

}  // namespace testing_support
