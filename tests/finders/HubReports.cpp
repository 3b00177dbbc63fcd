/*
 * Turns the recorded hub-found payloads into plain reports, taking over each payload's transport
 * so it is deleted here. It remembers how many payloads were already read, so each take and each
 * wait counts only newer ones.
 */
#include "tests/finders/HubReports.h"

#include "core/records/LookupStateChangePayload.h"
#include "hub/Transport.h"

namespace testing_support {

HubReports::HubReports() : recorder({EVT_HUB_FOUND, EVT_UPDATE_ROOT_LABEL}) {}

HubReports::~HubReports() {
    // Takes whatever the test left, so those transports are deleted too.
    take();
}

std::vector<HubReport> HubReports::take() {
    std::vector<HubReport> out;
    const auto payloads = recorder.payloads<LookupStateChangePayload>(EVT_HUB_FOUND);
    for (size_t i = taken; i < payloads.size(); ++i) {
        const LookupStateChangePayload& p = payloads[i];
        HubReport report;
        report.name = p.name;
        report.service = p.service;
        if (const std::unique_ptr<Transport> transport = p.transport.take()) {
            report.host = transport->getHost();
            report.port = transport->getPort();
            report.secure = transport->isSecure();
        }
        out.push_back(report);
    }
    // Every payload up to here has been read, so the next take and waitFor start after it.
    taken = payloads.size();
    return out;
}

bool HubReports::waitFor(size_t n) {
    return recorder.waitFor(EVT_HUB_FOUND, taken + n);
}

}  // namespace testing_support
