/*
 * Holds one attached device's endpoint lookups and its table of waiting kernel requests. Endpoint
 * kinds are read from the descriptor block for the active configuration and cached until the
 * configuration changes, both under stateMutex_. Requests are stored, completed or unlinked under
 * pendingMutex_, which also covers placing each answer on the stream, so answers keep the order
 * they were decided in. The actual write happens after that lock is dropped. pendingTransfers_ is
 * set to the table's size after every change, so it can be read without the lock.
 */
#include "usb/AttachedDevice.h"

AttachedDevice::AttachedDevice(DeviceKey key, uint8_t deviceId, int port,
                               DescriptorBlock descriptors, std::shared_ptr<UsbipStream> stream)
    : key_(key),
      deviceId_(deviceId),
      port_(port),
      descriptors_(std::move(descriptors)),
      stream_(std::move(stream)) {}

PipeType AttachedDevice::getEndpointType(uint32_t direction, uint32_t ep) {
    if (ep == 0)
        return PIPE_CONTROL;
    // Builds the USB endpoint address from direction and number: direction 1 with endpoint 1 gives
    // 0x81, direction 0 with endpoint 2 gives 0x02.
    const uint8_t endpointAddress = static_cast<uint8_t>((direction << 7) | ep);
    std::lock_guard<std::mutex> lock(stateMutex_);
    const auto known = endpointTypes_.find(endpointAddress);
    if (known != endpointTypes_.end())
        return known->second;
    // The descriptor walk runs under the same lock, so a configuration change cannot land between
    // the cache miss and the store. PIPE_NOT_FOUND is not cached, so such a lookup walks the
    // descriptors again each time.
    const PipeType type =
        descriptors_.findEndpointTypeInDescriptors(activeConfiguration_, endpointAddress);
    if (type != PIPE_NOT_FOUND)
        endpointTypes_[endpointAddress] = type;
    return type;
}

void AttachedDevice::setActiveConfiguration(uint8_t configurationValue) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    activeConfiguration_ = configurationValue;
    endpointTypes_.clear();
}

void AttachedDevice::storePendingUrb(PendingUrb urb) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    const uint32_t seqnum = urb.command.seqnum();
    pendingUrbs_[seqnum] = std::move(urb);
    pendingTransfers_.store(pendingUrbs_.size(), std::memory_order_relaxed);
}

AttachedDevice::Completion AttachedDevice::completePendingUrb(
    uint64_t tag, uint8_t replyType, const std::function<UsbipOutput(const PendingUrb&)>& answer) {
    // Seqnums are 32 bits wide, so a larger tag can name no record.
    if (tag > UINT32_MAX)
        return Completion::NoRecord;
    UsbipStream::Placed placed;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        const auto it = pendingUrbs_.find(static_cast<uint32_t>(tag));
        if (it == pendingUrbs_.end())
            return Completion::NoRecord;
        if (it->second.replyType != replyType)
            return Completion::WrongType;
        // Counted as answered before the kernel can see the answer and send
        // its next command.
        const PendingUrb urb = std::move(it->second);
        pendingUrbs_.erase(it);
        pendingTransfers_.store(pendingUrbs_.size(), std::memory_order_relaxed);
        // answer runs while pendingMutex_ is held, so it must not call back into this device's
        // pending-request methods, which would lock the same mutex again.
        placed = stream_->place(answer(urb));
    }
    // Written after the lock is let go: the receive thread, storing the
    // kernel's next command meanwhile, does not wait for the system call.
    if (placed.toWrite)
        stream_->writePlaced(std::move(*placed.toWrite));
    return Completion::Answered;
}

std::optional<PendingUrb> AttachedDevice::unlinkPendingUrb(
    uint32_t seqnum, const std::function<UsbipOutput(const PendingUrb*)>& answer) {
    std::optional<PendingUrb> taken;
    UsbipStream::Placed placed;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        const auto it = pendingUrbs_.find(seqnum);
        if (it != pendingUrbs_.end()) {
            taken = std::move(it->second);
            pendingUrbs_.erase(it);
            pendingTransfers_.store(pendingUrbs_.size(), std::memory_order_relaxed);
        }
        // answer is called with null when no record has this seqnum, and its output is still
        // placed on the stream.
        placed = stream_->place(answer(taken ? &*taken : nullptr));
    }
    if (placed.toWrite)
        stream_->writePlaced(std::move(*placed.toWrite));
    return taken;
}

size_t AttachedDevice::pendingCount() const {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return pendingUrbs_.size();
}
