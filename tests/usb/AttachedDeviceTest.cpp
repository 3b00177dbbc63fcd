// A device's record of the kernel's commands that wait for the hub: whether
// any is outstanding follows every way a record comes and goes (the
// receive thread polls for the next command only while one is).

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "usb/AttachedDevice.h"

namespace {

PendingUrb waitingFor(uint32_t seqnum) {
    PendingUrb urb;
    urb.command.words[UsbipHeader::COMMAND] = USBIP_CMD_SUBMIT;
    urb.command.words[UsbipHeader::SEQNUM] = seqnum;
    urb.replyType = MSG_BULK_INT_ACK;
    return urb;
}

UsbipOutput answerFor(const PendingUrb* urb) {
    UsbipHeader header;
    header.words[UsbipHeader::COMMAND] = USBIP_RET_SUBMIT;
    header.words[UsbipHeader::SEQNUM] = urb ? urb->command.seqnum() : 0;
    UsbipOutput out;
    out.what = "answer";
    out.header = header.encode();
    return out;
}

TEST(AttachedDevice, OutstandingTransfersFollowTheRecordsThatComeAndGo) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    AttachedDevice device(makeDeviceKey(1, 7), 4, 0, DescriptorBlock(),
                          std::make_shared<UsbipStream>(ends[0]));
    EXPECT_FALSE(device.hasPendingTransfers());

    device.storePendingUrb(waitingFor(1));
    device.storePendingUrb(waitingFor(2));
    device.storePendingUrb(waitingFor(2));  // replaces, one record
    EXPECT_TRUE(device.hasPendingTransfers());
    EXPECT_EQ(device.pendingCount(), 2u);

    // A reply of the wrong type leaves the record waiting.
    EXPECT_EQ(device.completePendingUrb(1, MSG_CONTROL_ACK,
                                        [](const PendingUrb& urb) { return answerFor(&urb); }),
              AttachedDevice::Completion::WrongType);
    EXPECT_TRUE(device.hasPendingTransfers());
    EXPECT_EQ(device.completePendingUrb(1, MSG_BULK_INT_ACK,
                                        [](const PendingUrb& urb) { return answerFor(&urb); }),
              AttachedDevice::Completion::Answered);
    EXPECT_TRUE(device.hasPendingTransfers());

    // The last one goes by an unlink; an unlink of nothing changes nothing.
    EXPECT_TRUE(device.unlinkPendingUrb(2, answerFor).has_value());
    EXPECT_FALSE(device.hasPendingTransfers());
    EXPECT_FALSE(device.unlinkPendingUrb(2, answerFor).has_value());
    EXPECT_FALSE(device.hasPendingTransfers());
    EXPECT_EQ(device.pendingCount(), 0u);
    ::close(ends[1]);
}

}  // namespace
