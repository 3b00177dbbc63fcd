/*
 * Checks how a descriptor block finds an endpoint's transfer type. The search looks only within
 * the configuration asked for. It steps from configuration to configuration by wTotalLength and
 * from descriptor to descriptor by bLength. It ends with PIPE_NOT_FOUND whenever a length would
 * lead outside the configuration or the block. blockOf wraps a byte vector in a DescriptorBlock.
 * The cases build or spoil such bytes and compare the type found, and the last test only walks
 * random blocks for a sanitizer to watch.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/usb/HubMessages.h"
#include "usb/DescriptorBlock.h"

using namespace usb_testing;

namespace {

DescriptorBlock blockOf(const std::vector<uint8_t>& bytes) {
    return DescriptorBlock(bytes.data(), bytes.size());
}

}  // namespace

TEST(DescriptorBlock, EndpointTypesOfTheChosenConfiguration) {
    const DescriptorBlock block = blockOf(testDeviceDescriptors());
    struct Case {
        uint8_t configuration, endpoint;
        PipeType type;
    };
    // An endpoint counts only in its own configuration, so 0x84 is isochronous in 2 but absent
    // from 1; configurations 3 and 0 find nothing here.
    for (const Case& c :
         {Case{1, 0x01, PIPE_BULK}, Case{1, 0x82, PIPE_BULK}, Case{1, 0x83, PIPE_INTERRUPT},
          Case{1, 0x84, PIPE_NOT_FOUND}, Case{1, 0x02, PIPE_NOT_FOUND},
          Case{2, 0x84, PIPE_ISOCHRONOUS}, Case{2, 0x05, PIPE_BULK}, Case{2, 0x01, PIPE_NOT_FOUND},
          Case{3, 0x01, PIPE_NOT_FOUND}, Case{0, 0x01, PIPE_NOT_FOUND}}) {
        EXPECT_EQ(block.findEndpointTypeInDescriptors(c.configuration, c.endpoint), c.type)
            << "configuration " << int(c.configuration) << " endpoint " << int(c.endpoint);
    }
    // bmAttributes 3 is interrupt as well.
    const DescriptorBlock interrupt =
        blockOf(descriptorBlock({configurationDescriptors(1, {{0x81, 3}})}));
    EXPECT_EQ(interrupt.findEndpointTypeInDescriptors(1, 0x81), PIPE_INTERRUPT);
}

TEST(DescriptorBlock, LengthsThatLeadOutsideTheConfigurationEndTheWalk) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        uint8_t configuration;
    };
    // In the test device's block: configuration 1 at 18 (39 bytes), its bulk
    // OUT endpoint descriptor at 18 + 18; configuration 2 behind it.
    const std::vector<Case> cases = {
        {"wTotalLength 0", [](auto& b) { b[20] = 0, b[21] = 0; }, 2},
        {"wTotalLength below a configuration descriptor", [](auto& b) { b[20] = 5; }, 1},
        {"configuration beyond the block", [](auto& b) { b[20] = 0xff, b[21] = 0xff; }, 2},
        {"bLength 0", [](auto& b) { b[36] = 0; }, 1},
        {"bLength 1", [](auto& b) { b[36] = 1; }, 1},
        {"descriptor reaching past wTotalLength", [](auto& b) { b[36] = 40; }, 1},
        {"configuration too short for its endpoint", [](auto& b) { b[20] = 20; }, 1},
    };
    // Each case spoils a fresh copy. Bytes 20-21 are configuration 1's wTotalLength and byte 36 is
    // the bLength of its bulk OUT endpoint, so a bad total also hides configuration 2, which is
    // reached by stepping over configuration 1. With wTotalLength 20 the seven-byte endpoint at 36
    // ends at 43, past 18 + 20 = 38.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = testDeviceDescriptors();
        c.spoil(bytes);
        EXPECT_EQ(blockOf(bytes).findEndpointTypeInDescriptors(c.configuration, 0x01),
                  PIPE_NOT_FOUND)
            << c.name;
    }
}

TEST(DescriptorBlock, ConfigurationsUpToTheBlocksEnd) {
    // A first configuration that fills the block but for a last one of
    // exactly the rest.
    std::vector<uint8_t> bytes(DescriptorBlock::SIZE, 0);
    const std::vector<uint8_t> last = configurationDescriptors(7, {{0x81, 2}});
    // The last configuration starts at 18 + firstLength and so ends exactly at SIZE; the assertion
    // keeps the length within the 16-bit wTotalLength field.
    const size_t firstLength = DescriptorBlock::SIZE - 18 - last.size();
    ASSERT_LE(firstLength, 0xffffu);
    // A configuration descriptor at 18: bLength 9, type 2, wTotalLength little-endian, and byte 23
    // its configuration value 1.
    bytes[18] = 9, bytes[19] = 2, bytes[20] = firstLength & 0xff, bytes[21] = firstLength >> 8;
    bytes[23] = 1;
    std::copy(last.begin(), last.end(), bytes.end() - static_cast<long>(last.size()));
    EXPECT_EQ(blockOf(bytes).findEndpointTypeInDescriptors(7, 0x81), PIPE_BULK);
    // One byte more and it no longer fits.
    bytes[20] = (firstLength + 1) & 0xff, bytes[21] = (firstLength + 1) >> 8;
    // One byte more moves the last configuration's start to SIZE - last.size() + 1, so its final
    // byte would lie outside the block.
    EXPECT_EQ(blockOf(bytes).findEndpointTypeInDescriptors(7, 0x81), PIPE_NOT_FOUND);
}

TEST(DescriptorBlock, HostileBlocksAreWalkedWithinTheirBytes) {
    // Under AddressSanitizer: random blocks, short ones included, never lead
    // a walk outside its buffer.
    std::mt19937 random(1234);
    for (int round = 0; round < 60; ++round) {
        // The fixed seed repeats the same blocks on every run, and every third block is shorter
        // than 200 bytes. On even rounds bytes below 12 make lengths 0 and 1 and the configuration
        // and endpoint types frequent. The results are not checked; only the reads matter.
        std::vector<uint8_t> bytes(round % 3 == 0 ? random() % 200 : DescriptorBlock::SIZE);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random() % (round % 2 ? 256 : 12));
        const DescriptorBlock block = blockOf(bytes);
        for (uint8_t configuration = 0; configuration < 4; ++configuration)
            block.findEndpointTypeInDescriptors(configuration, static_cast<uint8_t>(random()));
    }
}
