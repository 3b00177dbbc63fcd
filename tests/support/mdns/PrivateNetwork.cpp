/*
 * Moves the test process into its own network namespace and builds a small network there with raw
 * Linux calls. unshare makes the namespace, an ordinary UDP socket carries the interface ioctls,
 * and a hand-built rtnetlink RTM_NEWLINK message creates the veth pair. enter must come before
 * addVethPair, since the pair is made in the caller's current namespace. Each step returns an
 * empty string or the failed call's name with strerror(errno).
 */
#include "tests/support/mdns/PrivateNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testing_support {

namespace {

// Reads errno at call time, so it must follow the failing call directly.
std::string errorText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// False when the file can't be opened or the single write is short; the descriptor is closed
// either way.
bool writeText(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd == -1)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// The plain namespace needs privilege; its error text is kept so that a final failure reports both
// attempts.
std::string unshareNetwork() {
    if (unshare(CLONE_NEWNET) == 0)
        return std::string();
    const std::string plain = errorText("unshare(CLONE_NEWNET)");
    // Not privileged: a user namespace in which this user is root can own a
    // network namespace (needs a process without other threads).
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return plain + "; " + errorText("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
    }
    // Denying setgroups must precede an unprivileged gid_map write; its result is not checked, and
    // a problem surfaces in that write.
    writeText("/proc/self/setgroups", "deny");
    // Maps root inside to the caller outside, one id each: uid 1000 gives "0 1000 1", so the
    // process is root in its namespace and may configure interfaces.
    if (!writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return errorText("user namespace id maps");
    }
    return std::string();
}

// fd is -1 when socket() failed, and callers check that; the destructor closes it on every early
// return.
class Socket {
public:
    Socket(int domain, int type, int protocol)
        : fd(socket(domain, type | SOCK_CLOEXEC, protocol)) {}
    ~Socket() {
        if (fd != -1)
            close(fd);
    }
    int fd;
};

// Read-modify-write, so only IFF_UP is added and other flags stay; the name is cut to IFNAMSIZ-1
// bytes, leaving memset's zero as the terminator.
std::string bringUp(int fd, const std::string& name) {
    ifreq request;
    std::memset(&request, 0, sizeof request);
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        return errorText("SIOCGIFFLAGS");
    request.ifr_flags |= IFF_UP;
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
        return errorText("SIOCSIFFLAGS");
    return std::string();
}

std::string setAddress(int fd, const std::string& name, const std::string& address) {
    ifreq request;
    std::memset(&request, 0, sizeof request);
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    auto* in = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
    in->sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &in->sin_addr) != 1)
        return "bad address " + address;
    if (ioctl(fd, SIOCSIFADDR, &request) != 0)
        return errorText("SIOCSIFADDR");
    // The same ifreq now carries the mask 0xffffff00 in network order, 255.255.255.0.
    in->sin_addr.s_addr = htonl(0xffffff00u);
    if (ioctl(fd, SIOCSIFNETMASK, &request) != 0)
        return errorText("SIOCSIFNETMASK");
    return std::string();
}

// A netlink request built attribute by attribute.
class LinkRequest {
public:
    // NLM_F_CREATE with NLM_F_EXCL makes the kernel refuse an existing name, and NLM_F_ACK makes
    // it send the NLMSG_ERROR reply that createVeth reads.
    LinkRequest() {
        std::memset(buffer, 0, sizeof buffer);
        header()->nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
        header()->nlmsg_type = RTM_NEWLINK;
        header()->nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK;
        header()->nlmsg_seq = 1;
    }
    nlmsghdr* header() { return reinterpret_cast<nlmsghdr*>(buffer); }
    // Appends at the aligned end and grows nlmsg_len by the aligned size: "veth0" plus its zero is
    // 6 bytes, rta_len 10, and nlmsg_len grows by 12. A zero length makes an empty nest head that
    // close sizes later.
    rtattr* add(unsigned short type, const void* data, size_t length) {
        auto* attribute = reinterpret_cast<rtattr*>(buffer + NLMSG_ALIGN(header()->nlmsg_len));
        attribute->rta_type = type;
        attribute->rta_len = RTA_LENGTH(length);
        if (length)
            std::memcpy(RTA_DATA(attribute), data, length);
        header()->nlmsg_len = NLMSG_ALIGN(header()->nlmsg_len) + RTA_ALIGN(attribute->rta_len);
        return attribute;
    }
    rtattr* add(unsigned short type, const std::string& text) {
        return add(type, text.c_str(), text.size() + 1);
    }
    // Raw bytes without an attribute header: the veth peer nest starts with its own ifinfomsg.
    void append(const void* data, size_t length) {
        std::memcpy(buffer + NLMSG_ALIGN(header()->nlmsg_len), data, length);
        header()->nlmsg_len = NLMSG_ALIGN(header()->nlmsg_len) + NLMSG_ALIGN(length);
    }
    // A nest spans from its header to the current message end, so nests must be closed innermost
    // first, after all their contents.
    void close(rtattr* nest) {
        nest->rta_len = static_cast<unsigned short>(buffer + header()->nlmsg_len -
                                                    reinterpret_cast<char*>(nest));
    }

    char buffer[1024];
};

// Layout: IFLA_IFNAME first, then IFLA_LINKINFO holding IFLA_INFO_KIND "veth" and IFLA_INFO_DATA,
// which holds VETH_INFO_PEER with an ifinfomsg and IFLA_IFNAME second.
std::string createVeth(const std::string& first, const std::string& second) {
    LinkRequest request;
    request.add(IFLA_IFNAME, first);
    rtattr* linkInfo = request.add(IFLA_LINKINFO, nullptr, 0);
    request.add(IFLA_INFO_KIND, std::string("veth"));
    rtattr* data = request.add(IFLA_INFO_DATA, nullptr, 0);
    rtattr* peer = request.add(VETH_INFO_PEER, nullptr, 0);
    ifinfomsg peerInfo;
    std::memset(&peerInfo, 0, sizeof peerInfo);
    request.append(&peerInfo, sizeof peerInfo);
    request.add(IFLA_IFNAME, second);
    request.close(peer);
    request.close(data);
    request.close(linkInfo);

    Socket link(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE);
    if (link.fd == -1)
        return errorText("netlink socket");
    // A zeroed sockaddr_nl has nl_pid 0, which addresses the kernel.
    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    if (sendto(link.fd, request.buffer, request.header()->nlmsg_len, 0,
               reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        return errorText("netlink send");
    }
    char reply[1024];
    const ssize_t length = recv(link.fd, reply, sizeof reply, 0);
    if (length < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr)))) {
        return errorText("netlink reply");
    }
    const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
    if (header->nlmsg_type != NLMSG_ERROR)
        return "netlink: unexpected reply";
    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
    // error holds 0 on success or a negative errno, hence the negation.
    if (error->error != 0)
        return std::string("veth: ") + std::strerror(-error->error);
    return std::string();
}

}  // namespace

std::string PrivateNetwork::enter() {
    std::string error = unshareNetwork();
    if (!error.empty())
        return error;
    Socket control(AF_INET, SOCK_DGRAM, 0);
    if (control.fd == -1)
        return errorText("socket");
    return bringUp(control.fd, "lo");
}

std::string PrivateNetwork::addVethPair(const std::string& firstName,
                                        const std::string& firstAddress,
                                        const std::string& secondName,
                                        const std::string& secondAddress) {
    std::string error = createVeth(firstName, secondName);
    if (!error.empty())
        return error;
    Socket control(AF_INET, SOCK_DGRAM, 0);
    if (control.fd == -1)
        return errorText("socket");
    // Addresses and flags are set first end, then second; a failure returns, for example, "veth1:
    // SIOCSIFADDR: ...", and the pair stays created.
    for (const auto& [name, address] :
         {std::make_pair(firstName, firstAddress), std::make_pair(secondName, secondAddress)}) {
        error = setAddress(control.fd, name, address);
        if (error.empty())
            error = bringUp(control.fd, name);
        if (!error.empty())
            return name + ": " + error;
    }
    return std::string();
}

int PrivateNetwork::holdMdnsPortExclusively() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd == -1)
        return -1;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(5353);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace testing_support
