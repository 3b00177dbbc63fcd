/*
 * The simulated USB device answers standard control requests from descriptor tables built once in
 * its constructor, and serves one bulk OUT, one bulk IN and one interrupt IN endpoint. Bulk OUT
 * queues each transfer and bulk IN hands the bytes back in order; in source-and-sink mode bulk OUT
 * discards its data and bulk IN produces bytes that do not compress. Each public transfer method
 * and accessor takes mutex_, and standardRequest, getDescriptor and stringDescriptor run under the
 * lock that control holds. The data endpoints stall until a SET_CONFIGURATION with
 * kConfigurationValue makes configuration_ nonzero.
 */
#include "tests/support/simusb/SimUsbDevice.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace testing_support {

namespace {

// Standard request codes and descriptor types of the USB 2.0 framework.
constexpr uint8_t kGetStatus = 0;
constexpr uint8_t kClearFeature = 1;
constexpr uint8_t kSetFeature = 3;
constexpr uint8_t kSetAddress = 5;
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kGetConfiguration = 8;
constexpr uint8_t kSetConfiguration = 9;
constexpr uint8_t kGetInterface = 10;
constexpr uint8_t kSetInterface = 11;

constexpr uint8_t kDescDevice = 1;
constexpr uint8_t kDescConfiguration = 2;
constexpr uint8_t kDescString = 3;
constexpr uint8_t kDescInterface = 4;
constexpr uint8_t kDescEndpoint = 5;
constexpr uint8_t kDescDeviceQualifier = 6;

constexpr uint8_t kFeatureEndpointHalt = 0;
constexpr uint8_t kFeatureRemoteWakeup = 1;

constexpr uint8_t kRecipientDevice = 0;
constexpr uint8_t kRecipientInterface = 1;
constexpr uint8_t kRecipientEndpoint = 2;

constexpr uint8_t kMaxPacket0 = 64;
constexpr uint8_t kInterruptMaxPacket = 8;

// lo and hi split a 16-bit value into the little-endian byte pair that descriptors carry: 0x0200
// gives 0x00 then 0x02.
uint8_t lo(uint16_t v) {
    return static_cast<uint8_t>(v & 0xff);
}
uint8_t hi(uint16_t v) {
    return static_cast<uint8_t>(v >> 8);
}

// Shared by the configuration descriptor and maxPacketSize, so what the descriptor announces and
// what the device reports stay the same.
uint16_t bulkMaxPacket(UsbSpeed speed) {
    return speed == UsbSpeed::High ? 512 : 64;
}

// Descriptor tables, one descriptor per line, fields in their USB 2.0 order.
// clang-format off
std::vector<uint8_t> makeDeviceDescriptor(const SimUsbDeviceConfig& c) {
    // bcdUSB 2.00, class given per interface, iManufacturer 1, iProduct 2,
    // iSerialNumber 3, one configuration.
    return {18, kDescDevice, 0x00, 0x02, 0x00, 0x00, 0x00, kMaxPacket0,
            lo(c.vendorId), hi(c.vendorId), lo(c.productId), hi(c.productId),
            lo(c.deviceRelease), hi(c.deviceRelease), 1, 2, 3, 1};
}

std::vector<uint8_t> makeConfigurationDescriptor(const SimUsbDeviceConfig& c) {
    const uint16_t bulk = bulkMaxPacket(c.speed);
    // Interrupt interval: 1 ms either way (frames at full speed, 2^(n-1)
    // microframes at high speed).
    const uint8_t interval = c.speed == UsbSpeed::High ? 4 : 1;
    // Endpoint attributes 0x02 mark the two bulk endpoints and 0x03 the interrupt one;
    // wMaxPacketSize follows as a little-endian pair.
    std::vector<uint8_t> d = {
        // configuration: total length filled in below, bus powered, 100 mA
        9, kDescConfiguration, 0, 0, 1, SimUsbDevice::kConfigurationValue, 0, 0x80, 50,
        // interface 0, alternate setting 0, three endpoints, vendor specific
        9, kDescInterface, 0, 0, 3, 0xff, 0x00, 0x00, 0,
        7, kDescEndpoint, SimUsbDevice::kBulkOutEndpoint, 0x02, lo(bulk), hi(bulk), 0,
        7, kDescEndpoint, SimUsbDevice::kBulkInEndpoint, 0x02, lo(bulk), hi(bulk), 0,
        7, kDescEndpoint, SimUsbDevice::kInterruptInEndpoint, 0x03, kInterruptMaxPacket, 0,
            interval,
    };
    // The total length covers all five descriptors: 9 + 9 + 7 + 7 + 7 = 39 bytes, stored as 0x27,
    // 0x00.
    d[2] = lo(static_cast<uint16_t>(d.size()));
    d[3] = hi(static_cast<uint16_t>(d.size()));
    return d;
}
// clang-format on

// UTF-8 to the UTF-16LE of string descriptors; malformed bytes become U+FFFD.
std::vector<uint8_t> utf16le(const std::string& text) {
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t unit) {
        out.push_back(static_cast<uint8_t>(unit & 0xff));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    };
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        // cp starts as U+FFFD, so a stray continuation byte or a lead byte above 0xF7 matches no
        // branch, keeps extra at 0 and is replaced.
        uint32_t cp = 0xfffd;
        size_t extra = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xe0) == 0xc0) {
            cp = b & 0x1f;
            extra = 1;
        } else if ((b & 0xf0) == 0xe0) {
            cp = b & 0x0f;
            extra = 2;
        } else if ((b & 0xf8) == 0xf0) {
            cp = b & 0x07;
            extra = 3;
        }
        // A byte of 0x80 or more that set no extra count is not a lead byte, so it fails here
        // before any continuation byte is read.
        bool ok = b < 0x80 || extra > 0;
        for (size_t k = 1; ok && k <= extra; ++k) {
            // A sequence cut short by the end of the text, or broken by a byte that is not
            // 10xxxxxx, fails the same way.
            if (i + k >= text.size() || (static_cast<uint8_t>(text[i + k]) & 0xc0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3f);
            }
        }
        if (!ok || cp > 0x10ffff) {
            cp = 0xfffd;
            // With extra set to 0 only the lead byte is consumed, so the bytes after it are
            // decoded again from scratch.
            extra = 0;
        }
        i += 1 + extra;
        // Code points above the BMP become a surrogate pair: U+1F600 less 0x10000 is 0xF600,
        // giving 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xd800 | (cp >> 10));
            put(0xdc00 | (cp & 0x3ff));
        } else {
            put(cp);
        }
    }
    return out;
}

// What the source endpoint sends: bytes that do not compress (as most bulk
// data does not), cut from one block made once.
void sourceBytesTo(uint8_t* out, size_t n) {
    // The 1 MiB block is filled once, on the first call, and every call copies from its start.
    static const std::vector<uint8_t> block = [] {
        std::vector<uint8_t> bytes(1 << 20);
        std::mt19937 random(20240613);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random());
        return bytes;
    }();
    // Lengths beyond the block repeat it from its start: 1.5 MiB is the whole block followed by
    // its first half.
    for (size_t done = 0; done < n;) {
        const size_t part = std::min(n - done, block.size());
        std::memcpy(out + done, block.data(), part);
        done += part;
    }
}

std::vector<uint8_t> sourceBytes(size_t n) {
    std::vector<uint8_t> data(n);
    sourceBytesTo(data.data(), n);
    return data;
}

// length starts as the size of the data; bulkOut puts the accepted byte count in its place when no
// data goes back.
UsbTransferResult ok(std::vector<uint8_t> data = {}) {
    UsbTransferResult r;
    r.status = UsbStatus::Ok;
    r.length = data.size();
    r.data = std::move(data);
    return r;
}

// A default-constructed result is what every refused request returns.
UsbTransferResult stall() {
    return UsbTransferResult{};
}

UsbTransferResult nak() {
    UsbTransferResult r;
    r.status = UsbStatus::Nak;
    return r;
}

}  // namespace

// The descriptors are built from config_ once it has been moved in, which needs config_ declared
// before both descriptor members.
SimUsbDevice::SimUsbDevice(SimUsbDeviceConfig config)
    : config_(std::move(config)),
      deviceDescriptor_(makeDeviceDescriptor(config_)),
      configDescriptor_(makeConfigurationDescriptor(config_)) {}

// Endpoint 0 counts as control in either direction. Only constants are read here, so no lock is
// taken.
UsbEndpointType SimUsbDevice::endpointType(uint8_t endpointAddress) const {
    switch (endpointAddress) {
        case 0x00:
        case 0x80:
            return UsbEndpointType::Control;
        case kBulkOutEndpoint:
        case kBulkInEndpoint:
            return UsbEndpointType::Bulk;
        case kInterruptInEndpoint:
            return UsbEndpointType::Interrupt;
        default:
            return UsbEndpointType::None;
    }
}

// An address the device does not have gives 0.
uint16_t SimUsbDevice::maxPacketSize(uint8_t endpointAddress) const {
    switch (endpointType(endpointAddress)) {
        case UsbEndpointType::Control:
            return kMaxPacket0;
        case UsbEndpointType::Bulk:
            return bulkMaxPacket(config_.speed);
        case UsbEndpointType::Interrupt:
            return kInterruptMaxPacket;
        default:
            return 0;
    }
}

uint8_t SimUsbDevice::configuration() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return configuration_;
}

uint8_t SimUsbDevice::address() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return address_;
}

size_t SimUsbDevice::controlRequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return controlRequests_;
}

UsbTransferResult SimUsbDevice::control(const std::array<uint8_t, 8>& setup,
                                        const std::vector<uint8_t>& outData) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++controlRequests_;
    const uint8_t requestType = setup[0];
    // wLength sits little-endian in bytes 6 and 7 of the setup packet.
    const uint16_t length = static_cast<uint16_t>(setup[6] | (setup[7] << 8));
    // Only standard requests exist here; class and vendor requests stall.
    if ((requestType & 0x60) != 0)
        return stall();
    const bool toHost = (requestType & 0x80) != 0;
    // An OUT request must bring exactly wLength bytes of data.
    if (!toHost && outData.size() != length)
        return stall();
    UsbTransferResult r = standardRequest(setup);
    // IN answers are cut to wLength: asking for 9 bytes of the 39-byte configuration descriptor
    // returns only its header, with the total length in it.
    if (r.status == UsbStatus::Ok && toHost && r.data.size() > length) {
        r.data.resize(length);
        r.length = length;
    }
    return r;
}

// Runs under control's lock, and reads and writes configuration_ and address_ directly.
UsbTransferResult SimUsbDevice::standardRequest(const std::array<uint8_t, 8>& setup) {
    const uint8_t requestType = setup[0];
    const uint8_t request = setup[1];
    const uint16_t value = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
    const uint16_t index = static_cast<uint16_t>(setup[4] | (setup[5] << 8));
    const uint8_t recipient = requestType & 0x1f;
    const bool toHost = (requestType & 0x80) != 0;

    switch (request) {
        case kGetStatus:
            if (!toHost)
                return stall();
            // Only an endpoint recipient is checked, using the low byte of wIndex; GET_STATUS for
            // the device or an interface always succeeds.
            if (recipient == kRecipientEndpoint &&
                endpointType(lo(index)) == UsbEndpointType::None) {
                return stall();
            }
            // Bus powered, no remote wake-up armed, no endpoint halted.
            return ok({0, 0});
        case kClearFeature:
        case kSetFeature:
            if (toHost)
                return stall();
            if (recipient == kRecipientEndpoint && value == kFeatureEndpointHalt) {
                // Halting is not simulated: clearing or setting it is accepted
                // for every endpoint the device has, so recovery paths work.
                return endpointType(lo(index)) == UsbEndpointType::None ? stall() : ok();
            }
            // Remote wake-up is accepted but nothing records it, so GET_STATUS still reports it
            // unarmed.
            if (recipient == kRecipientDevice && value == kFeatureRemoteWakeup)
                return ok();
            return stall();
        case kSetAddress:
            // Normally the host controller's business; accepted all the same.
            if (toHost || value > 127)
                return stall();
            // The stored address is whatever address() returns; nothing else in the device uses
            // it.
            address_ = lo(value);
            return ok();
        case kGetDescriptor:
            if (!toHost)
                return stall();
            return getDescriptor(hi(value), lo(value));
        case kGetConfiguration:
            if (!toHost)
                return stall();
            return ok({configuration_});
        case kSetConfiguration:
            // Value 0 unconfigures the device, and the data endpoints stall again from then on.
            if (toHost || (value != 0 && value != kConfigurationValue))
                return stall();
            configuration_ = lo(value);
            return ok();
        case kGetInterface:
            // Only interface 0 exists, with alternate setting 0, and only once the device is
            // configured.
            if (!toHost || recipient != kRecipientInterface || index != 0 || configuration_ == 0) {
                return stall();
            }
            return ok({0});
        case kSetInterface:
            if (toHost || recipient != kRecipientInterface || index != 0 || value != 0 ||
                configuration_ == 0) {
                return stall();
            }
            return ok();
        default:
            return stall();
    }
}

// type and index come from the high and low bytes of wValue; the language id in wIndex is not
// looked at.
UsbTransferResult SimUsbDevice::getDescriptor(uint8_t type, uint8_t index) const {
    switch (type) {
        case kDescDevice:
            return ok(deviceDescriptor_);
        case kDescConfiguration:
            if (index != 0)
                return stall();
            return ok(configDescriptor_);
        case kDescString: {
            bool found = false;
            std::vector<uint8_t> d = stringDescriptor(index, found);
            if (!found)
                return stall();
            return ok(std::move(d));
        }
        case kDescDeviceQualifier:
            // Only a high-speed capable device has one; a full-speed one
            // answers with a request error, as the USB 2.0 rules ask.
            if (config_.speed != UsbSpeed::High)
                return stall();
            // Qualifier: bcdUSB 2.00, class, subclass and protocol 0, the same control packet
            // size, one other-speed configuration, and a reserved byte.
            return ok({10, kDescDeviceQualifier, 0x00, 0x02, 0, 0, 0, kMaxPacket0, 1, 0});
        default:
            return stall();
    }
}

// Index 0 is the list of supported languages; indexes 1 to 3 match iManufacturer, iProduct and
// iSerialNumber in the device descriptor.
std::vector<uint8_t> SimUsbDevice::stringDescriptor(uint8_t index, bool& found) const {
    found = true;
    std::vector<uint8_t> body;
    switch (index) {
        case 0:
            body = {lo(kLanguageEnglishUs), hi(kLanguageEnglishUs)};
            break;
        case 1:
            body = utf16le(config_.manufacturer);
            break;
        case 2:
            body = utf16le(config_.product);
            break;
        case 3:
            body = utf16le(config_.serial);
            break;
        default:
            found = false;
            return {};
    }
    // bLength is one byte: longer texts are cut at a whole UTF-16 unit.
    if (body.size() > 252)
        body.resize(252);
    std::vector<uint8_t> d;
    d.push_back(static_cast<uint8_t>(body.size() + 2));
    d.push_back(kDescString);
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

UsbTransferResult SimUsbDevice::bulkOut(uint8_t endpoint, const std::vector<uint8_t>& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (configuration_ == 0 || endpoint != kBulkOutEndpoint)
        return stall();
    // In sink mode the data is dropped, yet the whole length is reported as accepted.
    if (config_.sourceAndSink) {
        UsbTransferResult r = ok();
        r.length = data.size();
        return r;
    }
    // A transfer into an empty queue is always taken, even one larger than the capacity; otherwise
    // the device NAKs: with a capacity of 1000 and 600 queued, 500 more gets a NAK.
    if (!loopback_.empty() && loopbackBytes_ + data.size() > config_.loopbackCapacity) {
        return nak();
    }
    // The queue keeps transfer boundaries, so bulkIn never joins two transfers into one read.
    loopback_.push_back(data);
    loopbackBytes_ += data.size();
    UsbTransferResult r = ok();
    r.length = data.size();
    return r;
}

UsbTransferResult SimUsbDevice::bulkIn(uint8_t endpoint, size_t maxLength) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (configuration_ == 0 || endpoint != kBulkInEndpoint)
        return stall();
    // Source mode answers every read with exactly maxLength bytes and never NAKs.
    if (config_.sourceAndSink)
        return ok(sourceBytes(maxLength));
    if (loopback_.empty())
        return nak();
    std::vector<uint8_t>& front = loopback_.front();
    // A read takes at most maxLength bytes from the oldest transfer only: 100 queued and a
    // maxLength of 64 give 64 now and 36 on the next read.
    const size_t n = std::min(front.size(), maxLength);
    std::vector<uint8_t> data(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    loopbackBytes_ -= n;
    // A transfer the host read only in part stays queued for the next read;
    // an empty one (or the rest of one) is gone once delivered.
    if (front.empty())
        loopback_.pop_front();
    return ok(std::move(data));
}

// Source bytes go straight into the caller's buffer with no vector in between; false means the
// read cannot be served this way, loopback mode included.
bool SimUsbDevice::bulkInTo(uint8_t endpoint, uint8_t* out, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (configuration_ == 0 || endpoint != kBulkInEndpoint || !config_.sourceAndSink)
        return false;
    sourceBytesTo(out, length);
    return true;
}

UsbTransferResult SimUsbDevice::interruptIn(uint8_t endpoint, size_t maxLength) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (configuration_ == 0 || endpoint != kInterruptInEndpoint)
        return stall();
    // The report is a 32-bit counter, little-endian, that starts at 1 and goes up by one with each
    // read.
    const uint32_t count = ++interruptCounter_;
    std::vector<uint8_t> report = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                                   static_cast<uint8_t>(count >> 16),
                                   static_cast<uint8_t>(count >> 24)};
    // A maxLength below 4 keeps only the low bytes, and 0 gives an empty report while the counter
    // still advances.
    report.resize(std::min(report.size(), maxLength));
    return ok(std::move(report));
}

}  // namespace testing_support
