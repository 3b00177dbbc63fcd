/*
 * Runs the multicast-DNS browse on one lookup thread at a time. start and refresh go through
 * startLookupThread, which joins any earlier thread, resets the stop signal and pairs the new
 * thread with a promise whose future tells stopLookupThread when the routine has returned.
 * stopLookupThread raises the signal and joins only if the routine ends within the wait; otherwise
 * the thread stays joinable and the next start or the destructor joins it. Each service the
 * browser passes back is reported with a TLS transport.
 */
#include "hub/LinuxLookupService.h"

#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/Application.h"
#include "core/ConfigKeys.h"
#include "hub/TCPTransport.h"

namespace {

// How long stop and refresh block the main thread for a period to end before they leave its join
// for later.
constexpr auto STOP_WAIT = std::chrono::seconds(2);

// The setting counts idle seconds from 1 to 255; others are pulled to the
// nearer end, so 0 gives the shortest period rather than the longest.
uint8_t lookupTimeoutSetting(Application* app) {
    // For example a stored 300 becomes 255 and -5 becomes 1.
    const int ticks = readSetting(app, config::kBonjourLookupTimeout);
    return static_cast<uint8_t>(std::clamp(ticks, 1, 255));
}

bool autoFind(Application* app) {
    return app->configReadBool(config::kAutoFind, app->autoFindAtStart);
}

}  // namespace

LinuxLookupService::LinuxLookupService(Application* app, const wxString& name,
                                       const wxString& description, const wxString& serviceTypeText)
    : LookupService(app, name, description),
      serviceType(serviceTypeText.mb_str(wxConvLibc)),
      domain("local."),
      lookupTimeout(lookupTimeoutSetting(app)) {
    if (autoFind(app))
        start();
}

LinuxLookupService::~LinuxLookupService() {
    if (lookupThread.joinable()) {
        // The signal is raised before the join so that a browse still running is told to end
        // rather than being waited on without end.
        stopRequested.request();
        lookupThread.join();
    }
}

void LinuxLookupService::start() {
    wxMutexLocker lock(mutex);
    if (!stopped)
        return;
    startLookupThread();
    // stopped is cleared even when the thread could not start; a later stop then finds nothing
    // joinable and only logs.
    stopped = false;
    wxLogMessage("Auto-find using %s - on", name);
}

void LinuxLookupService::stop() {
    wxMutexLocker lock(mutex);
    if (stopped)
        return;
    stopLookupThread();
    stopped = true;
    wxLogMessage("Auto-find using %s - off", name);
}

void LinuxLookupService::refresh() {
    // The setting is checked before the lock: with auto-find off a refresh restarts nothing, even
    // when a command started the finder.
    if (!autoFind(app))
        return;
    wxMutexLocker lock(mutex);
    if (stopped)
        return;
    stopLookupThread();
    startLookupThread();
}

void LinuxLookupService::startLookupThread() {
    // A period that outlived the stop's wait has been told to stop and ends
    // within a poll; it is joined here so that no two periods ever run.
    if (lookupThread.joinable()) {
        stopRequested.request();
        lookupThread.join();
    }
    stopRequested.reset();
    // The promise is shared with the lambda so it outlives this call; set_value runs after
    // lookupThreadRoutine returns, on each of its return paths.
    auto ended = std::make_shared<std::promise<void>>();
    lookupEnded = ended->get_future();
    if (!lookupThread.startOrLog("mdns-lookup", "multicast DNS lookup", [this, ended] {
            lookupThreadRoutine();
            ended->set_value();
        })) {
        ended->set_value();  // nothing runs, so there is nothing to wait for
    }
}

void LinuxLookupService::stopLookupThread() {
    if (!lookupThread.joinable())
        return;
    stopRequested.request();
    // Ready means the routine has returned, so this join does not block for long.
    if (lookupEnded.wait_for(STOP_WAIT) == std::future_status::ready) {
        lookupThread.join();
    } else {
        wxLogMessage("DNSLookup thread timed out waiting for exit");
    }
}

void LinuxLookupService::lookupThreadRoutine() {
    // reportService runs for each service the browser passes to this callback.
    MdnsBrowser browser(stopRequested,
                        [this](const MdnsBrowser::Service& service) { reportService(service); });
    int status = browser.init();
    if (status != 0) {
        // The root label is updated on failure as well as on success.
        postMessageString(EVT_UPDATE_ROOT_LABEL, wxString());
        wxLogError("Error %d calling mDNS_init, try turning off auto-find", status);
        return;
    }
    status = browser.startBrowse(serviceType, domain);
    if (status != 0) {
        postMessageString(EVT_UPDATE_ROOT_LABEL, wxString());
        wxLogError("Error %d starting mDNS_StartBrowse, try turning off auto-find", status);
        return;
    }
    postMessageString(EVT_UPDATE_ROOT_LABEL, wxString());

    // Only a failed poll is logged; any other end of the run goes straight to stopBrowse.
    if (browser.run(lookupTimeout) == MdnsBrowser::RunEnd::PollFailed) {
        const int error = browser.pollErrno();
        wxLogError("lookupThreadRoutine->select returned %d, error %lu (%s)", browser.pollResult(),
                   static_cast<unsigned long>(error), wxSysErrorMsgStr(error));
    }
    browser.stopBrowse();
}

void LinuxLookupService::reportService(const MdnsBrowser::Service& service) {
    const wxString host = wxString::FromUTF8(service.address.c_str());
    const uint32_t port = service.port;
    // The true argument is the same one the known-hub finder fills from its encryption setting;
    // reportHub takes ownership of the transport, and "host:port" becomes the reported name.
    reportHub(std::make_unique<TCPTransport>(-1, app, host, port, true),
              wxString::Format("%s:%u", host, port));
}
