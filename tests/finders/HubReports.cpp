#include "tests/finders/HubReports.h"

#include "core/records/LookupStateChangePayload.h"
#include "hub/Transport.h"

namespace testing_support {

HubReports::HubReports() : recorder({EVT_HUB_FOUND, EVT_UPDATE_ROOT_LABEL}) {}

HubReports::~HubReports() {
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
        if (p.transport) {
            report.host = p.transport->getHost();
            report.port = p.transport->getPort();
            report.secure = p.transport->isSecure();
            delete p.transport;
        }
        out.push_back(report);
    }
    taken = payloads.size();
    return out;
}

bool HubReports::waitFor(size_t n) {
    return recorder.waitFor(EVT_HUB_FOUND, taken + n);
}

}  // namespace testing_support
