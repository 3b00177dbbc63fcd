#pragma once
// A network of the test's own: the test process moves into a fresh network
// namespace with its loopback interface up, so multicast DNS and every
// socket of the test stay inside it. The move covers the calling thread and
// every thread it starts afterwards; call it first thing in the test, on the
// main thread.

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

class PrivateNetwork {
public:
    // Empty on success, else why no namespace could be made (the test then
    // skips). Without root it tries a user namespace as well.
    static std::string enter();

    // A veth pair inside the namespace, each end up with its IPv4 address
    // (a /24). Empty on success, else the error.
    static std::string addVethPair(const std::string& firstName, const std::string& firstAddress,
                                   const std::string& secondName, const std::string& secondAddress);

    // A UDP socket bound to the mDNS port without address reuse, as a stack
    // that wants the port for itself holds it: every later stack fails to
    // bind. The descriptor (close it when done), or -1.
    static int holdMdnsPortExclusively();
};

}  // namespace testing_support

// Skips the running test with the reason when no private network can be made.
#define VNX_ENTER_PRIVATE_NETWORK_OR_SKIP()                                             \
    do {                                                                                \
        const std::string vnxNetworkError = ::testing_support::PrivateNetwork::enter(); \
        if (!vnxNetworkError.empty()) {                                                 \
            GTEST_SKIP() << "no private network namespace: " << vnxNetworkError;        \
        }                                                                               \
    } while (0)
