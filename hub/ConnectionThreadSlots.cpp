#include "hub/ConnectionThreadSlots.h"

#include <utility>

#include "hub/StartConnectionThread.h"

ConnectionThreadSlots::ConnectionThreadSlots(const std::shared_ptr<ThreadBudget>& share) {
    if (!share)
        return;
    for (std::shared_ptr<ThreadBudget>& slot : slots_) {
        slot = share->share(1, 0);
        // No room left for this kind: its thread is refused rather than
        // taking room outside the connection's share.
        if (!slot)
            slot = std::make_shared<ThreadBudget>(0);
    }
}

bool ConnectionThreadSlots::start(JoinableThread& thread, ConnectionThread kind,
                                  std::function<void()> body, const HubLineSource& from) const {
    const ConnectionThreadName& named = connectionThreadName(kind);
    return startConnectionThread(thread, named.name, named.what, std::move(body), slot(kind), from);
}
