#include "core/AdminGate.h"

#include <atomic>

namespace admin_gate {

namespace {
std::atomic<bool> taken{true};
std::atomic<bool> open{false};
std::atomic<int32_t> answering{-1};
}  // namespace

void setPackagesTaken(bool value) {
    taken = value;
}

void setRunOpen(bool value) {
    open = value;
    if (!value)
        answering = -1;
}

void setAnswersFrom(int32_t connectionId) {
    answering = connectionId;
}

bool packagesTaken() {
    return taken.load();
}

bool runOpen() {
    return open.load();
}

bool packageWanted() {
    return taken.load() && !open.load();
}

bool answerWanted(uint16_t connectionId) {
    return open.load() && answering.load() == int32_t{connectionId};
}

int32_t answersFrom() {
    return answering.load();
}

}  // namespace admin_gate
