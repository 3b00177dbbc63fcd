/*
 * Records, under one mutex, each call the message handlers make: every call appends a tagged entry
 * to one ordered log, and sends and forwards also keep the message's bytes in their own list. The
 * getters return copies taken under the same lock, so a test may read them while handlers run on
 * another thread.
 */
#include "tests/hub/FakeHubContext.h"

#include "tests/hub/HubTestSupport.h"

namespace hub_test {

// Sets a fixed identity that handlers read back through connectionInfo; a test may change the
// public info afterwards.
FakeHubContext::FakeHubContext(uint16_t id) {
    info.connectionId = id;
    info.serverSerial = "SER7";
    info.serverName = "Hub7";
    info.serverInterfaceName = "eth1";
    info.uuid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    info.host = "10.0.0.7";
    info.port = 18574;
    info.serverMajor = 4;
    info.serverMinor = 2;
    info.serverRevision = 1;
}

void FakeHubContext::sendToHub(ProtocolMsgPtr msg) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("send " + std::to_string(msgType(msg.get())));
    sent_.push_back(msgText(msg.get()));
}

void FakeHubContext::forwardToClientDriver(ProtocolMsgPtr msg) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("driver " + std::to_string(msgType(msg.get())));
    forwarded_.push_back(msgText(msg.get()));
}

void FakeHubContext::stopUsingDevice(uint32_t address) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("release " + std::to_string(address));
}

std::vector<std::string> FakeHubContext::sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

std::vector<std::string> FakeHubContext::forwarded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return forwarded_;
}

std::vector<std::string> FakeHubContext::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

}  // namespace hub_test
