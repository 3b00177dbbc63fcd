/*
 * Runs the bulk loopback: a position- and seed-dependent pattern goes out on the bulk OUT endpoint
 * and is read back from bulk IN. Each size yields one check, failed on a short or failed transfer
 * either way, or on differing bytes.
 */
#include "tests/e2e/guest/UsbfsLoopback.h"

#include <algorithm>

#include "tests/support/simusb/SimUsbDevice.h"

namespace e2e {

using testing_support::SimUsbDevice;

std::vector<uint8_t> testPattern(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 8));
    return v;
}

void bulkLoopback(GuestChecks& checks, const std::string& tag, UsbfsDevice& usb, size_t n,
                  unsigned seed) {
    const std::string name = tag + "bulk loopback of " + std::to_string(n) + " bytes";
    std::vector<uint8_t> out = testPattern(n, seed);
    const int w = usb.bulk(SimUsbDevice::kBulkOutEndpoint, out.data(), static_cast<unsigned>(n),
                           kTransferTimeoutMs);
    // A zero-length transfer must also report 0, so the empty case checks that zero-length packets
    // pass through.
    if (w != static_cast<int>(n)) {
        checks.check(false, name, "OUT returned " + std::to_string(w));
        return;
    }
    // The IN buffer is larger than the transfer: the device ends it short.
    std::vector<uint8_t> in(65536 + 512, 0xee);
    const int r = usb.bulk(SimUsbDevice::kBulkInEndpoint, in.data(),
                           static_cast<unsigned>(in.size()), kTransferTimeoutMs);
    // The IN count must equal the OUT size exactly. Bytes past it are not compared; they stay
    // 0xee.
    if (r != static_cast<int>(n)) {
        checks.check(false, name, "IN returned " + std::to_string(r));
        return;
    }
    checks.check(std::equal(out.begin(), out.end(), in.begin()), name, "bytes differ");
}

const std::vector<size_t>& loopbackSizes() {
    // 0 and 1 are the edges, 511 to 513 straddle a 512-byte packet, and 65536 fits inside the IN
    // buffer with room to spare.
    static const std::vector<size_t> sizes = {0, 1, 511, 512, 513, 65536};
    return sizes;
}

}  // namespace e2e
