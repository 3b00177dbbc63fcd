#pragma once
// A simulated USB device at the level of whole transfers, for tests that need
// something real to talk to behind the USB/IP socket or behind a simulated
// hub: device, configuration and string descriptors, the standard requests,
// a bulk loopback pair (what goes out on the bulk OUT endpoint comes back on
// the bulk IN endpoint, one transfer at a time) and an interrupt IN endpoint
// that reports a running counter.
//
// It knows nothing of USB/IP or of the hub protocol: callers map their own
// requests onto control(), bulkOut(), bulkIn() and interruptIn(). All
// operations are safe to call from several threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

enum class UsbSpeed { Full, High };

enum class UsbEndpointType { None, Control, Bulk, Interrupt };

// Outcome of one transfer as a device signals it: data or acknowledgement,
// a STALL handshake, or NAK (nothing to give or no room yet; the host retries
// the same transfer later).
enum class UsbStatus { Ok, Stall, Nak };

struct UsbTransferResult {
    UsbStatus status = UsbStatus::Stall;
    std::vector<uint8_t> data;  // IN data
    size_t length = 0;          // bytes moved: data.size() for IN, bytes taken for OUT
};

struct SimUsbDeviceConfig {
    uint16_t vendorId = 0x1209;  // the open-hardware shared vendor id, fine for a test device
    uint16_t productId = 0x0001;
    uint16_t deviceRelease = 0x0100;
    UsbSpeed speed = UsbSpeed::High;
    std::string manufacturer = "Varnexa Test";
    std::string product = "Simulated Loopback";
    std::string serial = "SIM0001";
    // Bytes the loopback holds before further OUT transfers are NAKed.
    size_t loopbackCapacity = 1 << 20;
    // For throughput measurements: the bulk endpoints are a source and a sink
    // instead of a loopback. Every bulk IN is filled up to its length with
    // bytes that do not compress, every bulk OUT is taken and dropped;
    // nothing is ever NAKed.
    bool sourceAndSink = false;
};

class SimUsbDevice {
public:
    static constexpr uint8_t kBulkOutEndpoint = 0x01;
    static constexpr uint8_t kBulkInEndpoint = 0x82;
    static constexpr uint8_t kInterruptInEndpoint = 0x83;
    static constexpr uint8_t kConfigurationValue = 1;
    static constexpr uint16_t kLanguageEnglishUs = 0x0409;
    static constexpr size_t kInterruptReportSize = 4;

    explicit SimUsbDevice(SimUsbDeviceConfig config = {});
    SimUsbDevice(const SimUsbDevice&) = delete;
    SimUsbDevice& operator=(const SimUsbDevice&) = delete;

    // One control transfer on endpoint 0. For device-to-host requests the
    // reply is at most wLength bytes; for host-to-device requests outData is
    // the data stage.
    UsbTransferResult control(const std::array<uint8_t, 8>& setup,
                              const std::vector<uint8_t>& outData = {});
    UsbTransferResult bulkOut(uint8_t endpoint, const std::vector<uint8_t>& data);
    UsbTransferResult bulkIn(uint8_t endpoint, size_t maxLength);
    // A source's bulk IN written straight to `out` (length bytes, what
    // bulkIn would answer), for a caller that would only copy bulkIn's data
    // on. False, and nothing written, when bulkIn would not answer with
    // length bytes of data.
    bool bulkInTo(uint8_t endpoint, uint8_t* out, size_t length);
    // The next counter report: a 32-bit little-endian count, 1 for the first.
    UsbTransferResult interruptIn(uint8_t endpoint, size_t maxLength);

    UsbEndpointType endpointType(uint8_t endpointAddress) const;
    uint16_t maxPacketSize(uint8_t endpointAddress) const;

    const SimUsbDeviceConfig& config() const { return config_; }
    const std::vector<uint8_t>& deviceDescriptor() const { return deviceDescriptor_; }
    const std::vector<uint8_t>& configurationDescriptor() const { return configDescriptor_; }
    // USB/IP speed numbering: 2 full speed, 3 high speed.
    unsigned usbipSpeed() const { return config_.speed == UsbSpeed::High ? 3 : 2; }

    uint8_t configuration() const;
    uint8_t address() const;
    size_t controlRequestCount() const;

private:
    // The standard requests answered here have no OUT data stage.
    UsbTransferResult standardRequest(const std::array<uint8_t, 8>& setup);
    UsbTransferResult getDescriptor(uint8_t type, uint8_t index) const;
    std::vector<uint8_t> stringDescriptor(uint8_t index, bool& found) const;

    const SimUsbDeviceConfig config_;
    const std::vector<uint8_t> deviceDescriptor_;
    const std::vector<uint8_t> configDescriptor_;

    mutable std::mutex mutex_;
    uint8_t address_ = 0;
    uint8_t configuration_ = 0;
    size_t controlRequests_ = 0;
    uint32_t interruptCounter_ = 0;
    std::deque<std::vector<uint8_t>> loopback_;
    size_t loopbackBytes_ = 0;
};

}  // namespace testing_support
