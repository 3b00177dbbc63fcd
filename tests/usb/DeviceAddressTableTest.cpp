/*
 * Checks the table that turns an address and connection pair into a one-byte device id. Ids run
 * from 4 to 254 and the lowest free one is handed out first. A pair asked again gets its id back,
 * and ending a connection frees the ids of its pairs. Lookup turns an id back into the pair's key
 * and changes nothing.
 */
#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "usb/DeviceAddressTable.h"

using testing_support::LogCapture;

TEST(DeviceAddressTable, PairsKeepTheirIdsAndEndedConnectionsFreeTheirs) {
    DeviceAddressTable table;
    EXPECT_EQ(table.compressAddress(1201, 1), 4);
    EXPECT_EQ(table.compressAddress(1201, 1), 4);  // asked again
    EXPECT_EQ(table.compressAddress(1201, 2), 5);  // same address, other connection
    EXPECT_EQ(table.compressAddress(7, 1), 6);
    table.clearConnectionAddresses(1);
    // Connection 1 held 4 and 6, so connection 3 takes 4 as the lowest free id, and 1201 on
    // connection 1 then gets 6.
    EXPECT_EQ(table.compressAddress(99, 3), 4);  // the lowest free id again
    EXPECT_EQ(table.compressAddress(1201, 2), 5);
    EXPECT_EQ(table.compressAddress(1201, 1), 6);
}

TEST(DeviceAddressTable, ConnectionZeroAddressZeroIsAPairLikeAnyOther) {
    DeviceAddressTable table;
    EXPECT_EQ(table.compressAddress(0, 0), 4);
    EXPECT_EQ(table.compressAddress(0, 0), 4);
    EXPECT_EQ(table.decompressAddress(4), makeDeviceKey(0, 0));
}

TEST(DeviceAddressTable, AFullTableGivesNoIdAtAll) {
    LogCapture log;
    DeviceAddressTable table;
    // 251 addresses fill every id from 4 to 254.
    for (uint32_t address = 0; address < 251; ++address)
        ASSERT_EQ(table.compressAddress(address, 9), static_cast<int>(address + 4));
    EXPECT_EQ(table.compressAddress(1000, 9), -1);
    EXPECT_TRUE(log.contains(wxLOG_Error, "Internal error, out of addresses!"));
    EXPECT_EQ(table.compressAddress(250, 9), 254);  // pairs that have one keep it
    table.clearConnectionAddresses(9);
    EXPECT_EQ(table.compressAddress(1000, 9), 4);
}

TEST(DeviceAddressTable, LookupNamesOnlyHandedOutIdsAndChangesNothing) {
    DeviceAddressTable table;
    table.compressAddress(0xfffffffe, 0xffff);
    for (uint32_t id = 0; id < 4; ++id)
        EXPECT_FALSE(table.decompressAddress(id)) << id;
    EXPECT_FALSE(table.decompressAddress(5));    // never handed out
    EXPECT_FALSE(table.decompressAddress(255));  // beyond the ids
    // makeDeviceKey takes the connection first, so the arguments read back swapped against
    // compressAddress.
    EXPECT_EQ(table.decompressAddress(4), makeDeviceKey(0xffff, 0xfffffffe));
    // The low byte is the id; the word itself is only read.
    const uint32_t devid = 0x00010004;
    EXPECT_EQ(table.decompressAddress(devid), makeDeviceKey(0xffff, 0xfffffffe));
    // Handing out again still yields 4, so none of the lookups added a pair.
    EXPECT_EQ(table.compressAddress(0xfffffffe, 0xffff), 4);
}
