// The services HostBinding.h offers host functions: memory held for the
// running script, and work reported to its time budget.
#include <utility>

#include "admin/script/HostBinding.h"

namespace vnx::script {

HeldMemory::HeldMemory(std::size_t bytes) : account_(memory::chargeFixed(bytes)) {
    if (account_)
        bytes_ = bytes;
}

HeldMemory::~HeldMemory() {
    memory::giveBack(account_, bytes_);
}

HeldMemory::HeldMemory(HeldMemory&& other) noexcept
    : account_(std::move(other.account_)), bytes_(std::exchange(other.bytes_, 0)) {}

HeldMemory& HeldMemory::operator=(HeldMemory&& other) noexcept {
    if (this != &other) {
        memory::giveBack(account_, bytes_);
        account_ = std::move(other.account_);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void reportWork(std::size_t units) {
    memory::work(units);
}

}  // namespace vnx::script
