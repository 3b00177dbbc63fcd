#pragma once
// What a local program does with the simulated loopback device once the
// kernel has enumerated it, as the guest tests check it: bulk data out and
// back through usbfs, compared byte for byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/guest/GuestChecks.h"
#include "tests/e2e/guest/UsbfsDevice.h"

namespace e2e {

// Transfers are given this long; the slowest guests take well under a second.
constexpr unsigned kTransferTimeoutMs = 20000;

// n bytes that differ with their position and the seed.
std::vector<uint8_t> testPattern(size_t n, unsigned seed);

// One check: n bytes out on the bulk OUT endpoint, then back from the bulk
// IN endpoint into a larger buffer, compared.
void bulkLoopback(GuestChecks& checks, const std::string& tag, UsbfsDevice& usb, size_t n,
                  unsigned seed);

// The sizes every loopback test runs: empty, one byte, around a high-speed
// packet, and a large transfer.
const std::vector<size_t>& loopbackSizes();

}  // namespace e2e
