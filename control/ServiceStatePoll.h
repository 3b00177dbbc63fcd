#pragma once
// The service front-end's view of the service's hubs, groups and devices:
// once a second its poll thread asks for the client state ("GET FULL STATE")
// and posts EVT_CONNECTION_CHANGED, EVT_GROUP_CHANGED and EVT_DEVICE_CHANGED
// for every record that is new, changed or gone since the answer before, as
// the hub connections of an ordinary instance would. A "clear_connections"
// in the answer posts a refresh marked POLL_REFRESH_MARK: it is for the
// window only and never goes back to the service (which would mark its next
// answer again, one refresh per poll without end).
//
// Threads: the poll thread alone touches the stored answer. It reaches the
// rest of the front end only by posting bus messages and by the two
// hand-overs below, which it calls once and then ends; it never waits for
// the main thread, so stop (main thread) joins it at once: the stop
// descriptor also cuts short the request in flight.

#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "control/UniqueFd.h"
#include "core/JoinableThread.h"
#include "core/Result.h"

namespace tinyxml2 {
class XMLDocument;
}

class ServiceStatePoll {
public:
    // One request to the service, given up when `stopFd` becomes readable:
    // its reply, or why there is none.
    using Request = std::function<Result<wxString>(const wxString& request, int stopFd)>;

    struct Handlers {
        // The service no longer answers (with the client's error text).
        std::function<void(const wxString& error)> serviceLost;
        // An answer that is no client-state document, or too long to take:
        // what it was, in a line (never the answer whole, which may be huge).
        std::function<void(const wxString& summary)> unreadableAnswer;
    };

    // The event integer of the refresh that a "clear_connections" posts.
    static constexpr int POLL_REFRESH_MARK = 0x5e11;

    ServiceStatePoll(Request request, Handlers handlers);
    ~ServiceStatePoll();
    ServiceStatePoll(const ServiceStatePoll&) = delete;
    ServiceStatePoll& operator=(const ServiceStatePoll&) = delete;

    // Starts the poll thread; a failure, with the reason, when it is already
    // running or cannot run.
    Status start();
    // Ends the poll thread and joins it. Main thread; idempotent.
    void stop();

    // One comparison of an answer with the one before: posts the messages
    // and keeps the answer. False, with the stored answer dropped, when the
    // answer is no document with a root element. Poll thread (or a test).
    bool applyFullState(const wxString& answer);

    // An answer as a message may show it: its first line, cut after
    // SUMMARY_LENGTH characters ("..." where anything was left out), control
    // characters replaced.
    static wxString summarise(const wxString& answer);
    static constexpr size_t SUMMARY_LENGTH = 80;

private:
    void pollStateThreadRoutine();
    // A failure, with its reason, when the answer says that the service is
    // gone: it refused the connection, answered that it is shutting down, or
    // gave an empty answer and is found gone when asked (one that stops may
    // close the connection without a word).
    Status serviceAnswered(const Result<wxString>& answer);

    Request request_;
    Handlers handlers_;
    UniqueFd stopFd_;
    JoinableThread pollThread_;
    std::unique_ptr<tinyxml2::XMLDocument> previousStateDocument_;
    // The record elements of the answer before, each as the service prints
    // it: a record whose text is among them has not changed.
    std::unordered_set<std::string> previousRecordTexts_;
};
