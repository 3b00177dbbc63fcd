#pragma once
// The descriptors a hub sends with a device's bind acknowledgement: the
// 18-byte device descriptor, then every configuration descriptor with its
// interfaces and endpoints, each configuration wTotalLength bytes long, one
// after the other, in a block of fixed size. The driver looks endpoint types
// up here: the kernel's USB/IP commands name an endpoint but not its kind.
//
// The block comes from the hub, so every length in it is checked: a walk
// never reads outside the configuration it is in, nor outside the block.

#include <cstddef>
#include <cstdint>
#include <vector>

// The transfer kinds of an endpoint, as the driver names them.
enum PipeType : int {
    PIPE_ISOCHRONOUS = 0,
    PIPE_INTERRUPT = 1,
    PIPE_CONTROL = 2,
    PIPE_BULK = 3,
    PIPE_NOT_FOUND = 4,
};

class DescriptorBlock {
public:
    static constexpr size_t SIZE = 65553;
    static constexpr size_t DEVICE_DESCRIPTOR_SIZE = 18;

    DescriptorBlock() = default;
    // Copies at most SIZE bytes; a shorter block reads as zeros behind them.
    DescriptorBlock(const uint8_t* bytes, size_t size);

    // The type of the endpoint with that address in the configuration whose
    // bConfigurationValue is `configurationValue`; PIPE_NOT_FOUND when there
    // is no such configuration or endpoint, or the lengths lead nowhere.
    PipeType findEndpointTypeInDescriptors(uint8_t configurationValue,
                                           uint8_t endpointAddress) const;

private:
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(SIZE, 0);
};
