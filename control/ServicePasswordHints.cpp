#include "control/ServicePasswordHints.h"

#include <wx/timer.h>
#include <wx/tokenzr.h>

#include <cstdio>

#include "core/ControlCharacters.h"
#include "core/records/MessageBoxEvent.h"

namespace {

// What the service writes when a device it was asked to use needs a
// password that nobody there can give.
const char* const kNeedsPasswordLine = "Device %u on connection %u needs a password";
const char* const kNeedsPasswordWords = " needs a password";

// The device and connection named by a log line of the service, if it says
// that the device needs a password.
bool passwordNeeded(const wxString& line, uint32_t* address, uint16_t* connectionId) {
    const size_t words = line.find(kNeedsPasswordWords);
    const size_t device = words == wxString::npos ? wxString::npos : line.rfind("Device ", words);
    if (device == wxString::npos)
        return false;
    unsigned parsedAddress = 0;
    unsigned parsedConnection = 0;
    const std::string text = line.Mid(device).utf8_string();
    if (std::sscanf(text.c_str(), kNeedsPasswordLine, &parsedAddress, &parsedConnection) != 2 ||
        parsedConnection > 0xffff)
        return false;
    *address = parsedAddress;
    *connectionId = static_cast<uint16_t>(parsedConnection);
    return true;
}

}  // namespace

class ServicePasswordHints::Ticker : public wxTimer {
public:
    explicit Ticker(ServicePasswordHints* owner) : owner_(owner) {}
    void Notify() override { owner_->readLog(); }

private:
    ServicePasswordHints* owner_;
};

ServicePasswordHints::ServicePasswordHints(Send send, Show show)
    : send_(std::move(send)), show_(std::move(show)), ticker_(std::make_unique<Ticker>(this)) {}

ServicePasswordHints::~ServicePasswordHints() {
    stop();
}

void ServicePasswordHints::stop() {
    ticker_->Stop();
    watched_.clear();
}

void ServicePasswordHints::useRequested(uint16_t connectionId) {
    // Lines already in the log are older than this request.
    if (watched_.empty())
        readUpTo_ = lastLogLine();
    watched_[connectionId] = Clock::now() + WATCH_TIME;
    if (!ticker_->IsRunning() && !showing_)
        ticker_->Start(static_cast<int>(READ_PERIOD.count()));
}

wxString ServicePasswordHints::lastLogLine() {
    const Result<wxString> answer = send_("SHOW LOG");
    if (!answer)
        return wxString();
    wxString log = answer.value();
    log.Trim(true);
    const size_t lineStart = log.find_last_of('\n');
    return lineStart == wxString::npos ? log : log.substr(lineStart + 1);
}

void ServicePasswordHints::readLog() {
    if (showing_)
        return;
    const Result<wxString> answer = send_("SHOW LOG");
    const wxString log = answer ? answer.value() : wxString();
    // Only what came after the last line read; a log cleared or rotated
    // since is new from its start.
    const size_t seen = readUpTo_.empty() ? wxString::npos : log.rfind(readUpTo_);
    const wxString fresh = seen == wxString::npos ? log : log.Mid(seen + readUpTo_.length());
    std::vector<wxString> addresses;
    wxStringTokenizer lines(fresh, "\n", wxTOKEN_STRTOK);
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken().Trim(true);
        readUpTo_ = line;
        uint32_t address = 0;
        uint16_t connectionId = 0;
        if (passwordNeeded(line, &address, &connectionId) && watched_.count(connectionId))
            addresses.push_back(commandAddress(address, connectionId));
    }
    const Clock::time_point now = Clock::now();
    for (auto it = watched_.begin(); it != watched_.end();)
        it = it->second <= now ? watched_.erase(it) : std::next(it);
    if (!addresses.empty() && show_) {
        // The box waits for the user; the watch goes on once it is closed.
        ticker_->Stop();
        showing_ = true;
        show_(hintText(addresses), kInformationBoxStyle);
        showing_ = false;
    }
    if (watched_.empty()) {
        ticker_->Stop();
    } else if (!ticker_->IsRunning()) {
        ticker_->Start(static_cast<int>(READ_PERIOD.count()));
    }
}

wxString ServicePasswordHints::commandAddress(uint32_t address, uint16_t connectionId) {
    // The number form always works; the hub-name form when the service knows
    // it and a command can carry it (a comma would end the argument).
    const wxString number =
        wxString::Format("%llu", (static_cast<unsigned long long>(connectionId) << 32) | address);
    const Result<wxString> answer = send_("DEVICE INFO," + number);
    wxString info;
    if (!answer || !answer.value().StartsWith("ADDRESS: ", &info))
        return number;
    const wxString named = info.BeforeFirst('\n');
    if (named.empty() || named.Contains(",") || named != replaceControlCharacters(named))
        return number;
    return named;
}

wxString ServicePasswordHints::hintText(const std::vector<wxString>& addresses) {
    wxString text = addresses.size() == 1
                        ? "This device needs a password, and the window on the service cannot "
                          "ask for it. Give it on the command line, as the user the service runs "
                          "as:\n"
                        : "These devices need a password, and the window on the service cannot "
                          "ask for it. Give each on the command line, as the user the service "
                          "runs as:\n";
    for (const wxString& address : addresses)
        text += "\nvnxmanager -t \"CONNECT DEVICE," + address + ",<password>\"";
    return text;
}
