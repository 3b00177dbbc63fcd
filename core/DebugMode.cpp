/*
 * Drives debug mode from bus events. The toggle switches off at once, or checks the connection
 * count and asks the user before switching on. Switching on makes a fresh marker and posts it to
 * the driver. Switching off posts the off level and then a collection request; the collection
 * waits one scheduled second before copying the period's lines and telling the user the outcome.
 */
#include "core/DebugMode.h"

#include <wx/defs.h>

#include <chrono>

#include "core/Application.h"
#include "core/Bus.h"
#include "core/DebugLogExtract.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/SetDebugLevelPayload.h"

namespace {

void tellUser(const wxString& text, long style) {
    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, MessageBoxEvent(text, style));
}

void tellDriver(bool on, const wxString& marker) {
    SetDebugLevelPayload level;
    level.on = on;
    level.timestamp = marker;
    postMessage(EVT_SET_DRIVER_DEBUG_LEVEL, level);
}

// The marker is the wall-clock time in microseconds since the epoch, written as decimal digits.
wxString markerNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    return wxString::Format("%lld", micros);
}

}  // namespace

const char* const DebugMode::DEFAULT_SYSTEM_LOG = "/var/log/syslog";
const char* const DebugMode::DEFAULT_EXTRACT = "/tmp/remoxa_driver.log";

DebugMode::DebugMode(Application& app, Seams seams) : app_(app), seams_(std::move(seams)) {}

void DebugMode::bindEvents(BusBindings& bindings) {
    bindings.bind(EVT_TOGGLE_DEBUG_MODE, &DebugMode::handleToggleDebugMode, this);
    bindings.bind(EVT_COLLECT_DEBUG_LOG, &DebugMode::handleCollectDebugLog, this);
}

void DebugMode::handleToggleDebugMode(wxThreadEvent&) {
    // Off is always allowed: the connection that debug mode began with may be gone.
    if (app_.debugMode) {
        switchOff();
        return;
    }
    // Without a connectionCount seam the count is 0, so debug mode cannot be switched on; without
    // askQuestion the answer is wxNO.
    const int connections = seams_.connectionCount ? seams_.connectionCount() : 0;
    if (connections <= 0) {
        tellUser("Please connect to a server before using Debug Mode", kErrorBoxStyle);
        return;
    }
    if (connections >= 2) {
        tellUser("Please connect to only *one* server before using Debug Mode", kErrorBoxStyle);
        return;
    }
    const int answer = seams_.askQuestion
                           ? seams_.askQuestion(
                                 "Debug mode will log USB messages to disk for later "
                                 "analysis.\n\nWould you like to use Debug Mode?",
                                 kQuestionBoxStyle)
                           : wxNO;
    if (answer != wxYES)
        return;
    switchOn();
}

void DebugMode::switchOn() {
    // A driver that cannot start has told the user; the level message then
    // reaches nobody and the later extract holds no lines.
    if (seams_.ensureClientDriver)
        seams_.ensureClientDriver();
    app_.debugMode = true;
    // Each period gets a new marker, so the extract picks only this period's lines.
    marker_ = markerNow();
    tellDriver(true, marker_);
}

void DebugMode::switchOff() {
    app_.debugMode = false;
    // The driver writes its closing line before the collection looks for it.
    tellDriver(false, marker_);
    postMessage(EVT_COLLECT_DEBUG_LOG);
}

void DebugMode::handleCollectDebugLog(wxThreadEvent&) {
    // The marker is copied into the delayed action, so a new period started within the second does
    // not change which period is collected.
    const wxString marker = marker_;
    delays_.schedule(1, [this, marker] { collect(marker); });
}

void DebugMode::collect(const wxString& marker) {
    const wxString extract = wxString::FromUTF8(extractPath);
    switch (DebugLogExtract::write(systemLogPath, extractPath, marker.utf8_string())) {
        case DebugLogExtract::Outcome::Written:
            tellUser("Debugging information can be found on this machine in " + extract,
                     kInformationBoxStyle);
            break;
        case DebugLogExtract::Outcome::NoSystemLog:
            tellUser("Debugging information could not be collected: the system log " +
                         wxString::FromUTF8(systemLogPath) + " cannot be read",
                     kErrorBoxStyle);
            break;
        case DebugLogExtract::Outcome::CannotWrite:
            tellUser("Debugging information could not be written to " + extract, kErrorBoxStyle);
            break;
    }
}

void DebugMode::switchOffAtShutdown() {
    stop();
    // When debug mode is already off there is no period to close. When it is on, the driver is
    // told it is off, but no extract is collected: stop has dropped any scheduled collection and
    // none is posted here.
    if (!app_.debugMode)
        return;
    app_.debugMode = false;
    tellDriver(false, marker_);
}

void DebugMode::stop() {
    delays_.cancelAll();
}
