#include "gui/WebAddress.h"

#include <arpa/inet.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "core/Bus.h"
#include "core/ControlCharacters.h"
#include "core/records/MessageBoxEvent.h"
#include "gui/LanguageFormat.h"

const char* const kOnlineManualAddress = "https://www.varnexa.example/manual/";

namespace {

const char* const kBrowserNotStartedFallback = "The web browser could not be started to open %s.";

std::function<bool(const wxString&)>& launcherForTests() {
    static std::function<bool(const wxString&)> launcher;
    return launcher;
}

bool isIpv4Literal(const wxString& host) {
    in_addr address;
    return host.IsAscii() && inet_pton(AF_INET, host.ToStdString().c_str(), &address) == 1;
}

bool isIpv6Literal(const wxString& host) {
    in6_addr address;
    return host.IsAscii() && inet_pton(AF_INET6, host.ToStdString().c_str(), &address) == 1;
}

bool isLabelCharacter(wxUniChar c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

bool isIpLiteral(const wxString& host) {
    return isIpv4Literal(host) || isIpv6Literal(host);
}

bool isPlainHostName(const wxString& host) {
    wxString name = host;
    if (name.EndsWith("."))
        name.RemoveLast();
    if (name.empty() || name.length() > 253)
        return false;
    size_t labelStart = 0;
    for (size_t i = 0; i <= name.length(); ++i) {
        if (i < name.length() && name[i] != '.') {
            if (!isLabelCharacter(name[i]))
                return false;
            continue;
        }
        const size_t length = i - labelStart;
        if (length == 0 || length > 63 || name[labelStart] == '-' || name[i - 1] == '-')
            return false;
        labelStart = i + 1;
    }
    // A last label of digits only would make a malformed IPv4 address
    // ("256.1.1.1", "10.1") pass as a name.
    const wxString last = name.AfterLast('.');
    return !last.IsNumber();
}

wxString hubWebAddress(const wxString& host) {
    wxString part;
    if (isIpv4Literal(host) || isPlainHostName(host)) {
        part = host;
    } else if (isIpv6Literal(host)) {
        part = "[" + host + "]";
    } else if (host.StartsWith("[") && host.EndsWith("]") &&
               isIpv6Literal(host.Mid(1, host.length() - 2))) {
        part = host;
    } else {
        wxLogError(
            "The web interface of hub address \"%s\" is not opened: not an IP address "
            "or host name",
            replaceControlCharacters(host));
        return wxString();
    }
    // Built from checked parts, the text is a URI as it stands. (The
    // toolkit's URI parser is not used to rebuild it: it mangles IPv6
    // literals.)
    return "https://" + part + "/";
}

bool openInBrowser(const wxString& address, const char* location) {
    const auto& replaced = launcherForTests();
    const bool started =
        replaced ? replaced(address) : wxLaunchDefaultBrowser(address, wxBROWSER_NOBUSYCURSOR);
    if (started)
        return true;
    // The record carries the command's name as its location.
    wxLogger(wxLOG_Error, __FILE__, __LINE__, location, wxLOG_COMPONENT)
        .Log("Browser didn't launch ok");
    // A window started from a desktop launcher has no terminal: the log
    // alone would leave the user with nothing.
    const wxString text = wxString::Format(
        checkedLanguageFormat("BROWSER_NOT_STARTED_MSG", "s", kBrowserNotStartedFallback),
        replaceControlCharacters(address));
    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, MessageBoxEvent(text, kErrorBoxStyle));
    return false;
}

void setBrowserLauncherForTests(std::function<bool(const wxString&)> launcher) {
    launcherForTests() = std::move(launcher);
}
