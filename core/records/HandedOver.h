#pragma once
// An object one component hands to another inside a bus payload (a finder's
// new transport, for the connection manager). Payloads travel by copy, so
// every copy of the payload refers to the one object: the receiver takes it
// out, once, and an object nobody took goes with the last copy. A message
// that no handler keeps, or one the bus drops because the application is
// gone, so frees what it carried.
//
// A template, so that the object's deletion is compiled where the object is
// handed over (the hub connections), never in the core, which does not know
// a transport's destructor.

#include <memory>
#include <mutex>
#include <utility>

template <class T>
class HandedOver {
public:
    HandedOver() = default;
    explicit HandedOver(std::unique_ptr<T> object)
        : slot_(object ? std::make_shared<Slot>(std::move(object)) : nullptr) {}

    // The object, or null when there was none or another copy took it
    // first. Every copy shares the one object, so a const copy may take it
    // too. Any thread.
    std::unique_ptr<T> take() const {
        if (!slot_)
            return nullptr;
        std::lock_guard<std::mutex> lock(slot_->mutex);
        return std::move(slot_->object);
    }

    // Whether the object is still there to take. Any thread.
    explicit operator bool() const {
        if (!slot_)
            return false;
        std::lock_guard<std::mutex> lock(slot_->mutex);
        return slot_->object != nullptr;
    }

private:
    struct Slot {
        explicit Slot(std::unique_ptr<T> handed) : object(std::move(handed)) {}
        std::mutex mutex;
        std::unique_ptr<T> object;
    };
    std::shared_ptr<Slot> slot_;
};
