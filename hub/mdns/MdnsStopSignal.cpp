/*
 * Pairs an atomic flag with a nonblocking event counter: request sets the flag and adds to the
 * counter to wake the poll, drain reads the counter back to zero, and reset clears the flag, then
 * drains.
 */
#include "hub/mdns/MdnsStopSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

MdnsStopSignal::MdnsStopSignal() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MdnsStopSignal::~MdnsStopSignal() {
    if (fd != -1)
        close(fd);
}

void MdnsStopSignal::request() {
    requested = true;
    if (fd != -1) {
        const uint64_t one = 1;
        // A full counter already wakes the poll; nothing to do on failure.
        (void)!write(fd, &one, sizeof one);
    }
}

void MdnsStopSignal::reset() {
    requested = false;
    drain();
}

void MdnsStopSignal::drain() {
    if (fd == -1)
        return;
    uint64_t count = 0;
    (void)!read(fd, &count, sizeof count);
}
