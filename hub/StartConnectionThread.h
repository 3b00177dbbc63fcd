#pragma once
// Starts a thread of a hub connection on the connection's share of the
// thread budget (core/ThreadBudget.h). A refusal is logged as "Cannot start
// the <what> thread": a line the hub's connections can make the client write
// again and again, so it is news the first time and a repeat after
// (core/HubLineLimiter.h).

#include <wx/log.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <utility>

#include "core/HubLineKind.h"
#include "core/HubLineSource.h"
#include "core/JoinableThread.h"
#include "core/LogHubLine.h"
#include "core/ThreadBudget.h"

// budget: the connection's share (null: the process's budget).
inline bool startConnectionThread(JoinableThread& thread, const char* name, const char* what,
                                  std::function<void()> body,
                                  const std::shared_ptr<ThreadBudget>& budget,
                                  const HubLineSource& from) {
    if (thread.start(name, std::move(body), budget))
        return true;
    logHubLine(HubLineKind::ConnectionError, from, wxLOG_Error,
               wxString::Format("Cannot start the %s thread", what));
    return false;
}
