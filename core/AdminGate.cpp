/*
 * Keeps the gate's three flags in atomics, so a hub's reader on any thread can read them while the
 * main thread sets them. packageWanted and answerWanted combine them for each message. The two log
 * helpers write the lines for messages that were dropped.
 */
#include "core/AdminGate.h"

#include <atomic>

#include "core/ControlCharacters.h"
#include "core/LogHubLine.h"

namespace admin_gate {

namespace {
// Starts true, so packages are taken until the daemon's start turns this off.
std::atomic<bool> taken{true};
std::atomic<bool> open{false};
std::atomic<int32_t> answering{-1};
}  // namespace

void setPackagesTaken(bool value) {
    taken = value;
}

void setRunOpen(bool value) {
    open = value;
    // Closing a run also clears its answering connection, so answerWanted is false for every
    // connection until a later run sets one.
    if (!value)
        answering = -1;
}

void setAnswersFrom(int32_t connectionId) {
    answering = connectionId;
}

bool runOpen() {
    return open.load();
}

bool packageWanted() {
    return taken.load() && !open.load();
}

bool answerWanted(uint16_t connectionId) {
    // The 16-bit id is widened before it is compared, so the stored -1 never matches a real
    // connection.
    return open.load() && answering.load() == int32_t{connectionId};
}

int32_t answersFrom() {
    return answering.load();
}

void logIgnoredPackage(const HubLineSource& source, const wxString& hubName) {
    logHubLine(
        HubLineKind::AdminPackage, source, wxLOG_Error,
        wxString::Format("An administration dialog is already open; the package of %s is ignored",
                         replaceControlCharacters(hubName)));
}

void logAnswerFromAnotherHub(const HubLineSource& source) {
    logHubLine(HubLineKind::AdminAnswer, source, wxLOG_Message,
               "An administration answer from another hub connection was dropped");
}

}  // namespace admin_gate
