#pragma once
// A multicast-DNS publisher for tests, on the same Avahi stack as the
// client's finder but in publishing mode: it announces service instances
// (and the IPv4 address records of their hosts) from its own thread until
// it is stopped or destroyed. Use it inside a PrivateNetwork only.

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class MdnsTestPublisher {
public:
    struct Instance {
        std::string name;  // "Hub One"
        std::string host;  // "hubone.local"
        std::string ipv4;  // the host's A record; empty for none
        uint16_t port = 0;
        std::string type = "_varnexa._tcp";
    };

    MdnsTestPublisher() = default;
    ~MdnsTestPublisher();
    MdnsTestPublisher(const MdnsTestPublisher&) = delete;
    MdnsTestPublisher& operator=(const MdnsTestPublisher&) = delete;

    // Starts announcing and waits until the announcements are established
    // (probing done). Empty on success, else the error.
    std::string start(const std::vector<Instance>& instances);
    // Withdraws everything and joins the thread.
    void stop();

private:
    void threadRoutine(std::vector<Instance> instances, std::promise<std::string> ready);

    std::atomic<bool> stopping{false};
    std::thread thread;
};

}  // namespace testing_support
