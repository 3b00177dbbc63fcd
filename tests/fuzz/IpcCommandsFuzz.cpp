// Command lines of the local control channel at each access level, straight
// into the dispatcher of a client core with its model. Whatever the line:
// a certificate name never leads out of its folder, and a line without full
// access neither writes below "/Events/" nor reads the saved passwords.

#include <wx/app.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "control/IPCServer.h"
#include "core/LocalApplication.h"
#include "tests/fuzz/FuzzApp.h"
#include "tests/fuzz/FuzzInput.h"

namespace fs = std::filesystem;

namespace {

const char* const kSavedPasswords = "/General/PresavedPasswords";
const char* const kSecret = "Fz7SavedSecret";

// The dispatcher without a channel: requests run on this thread, and the use
// commands, having no channel thread to hold, answer without waiting.
class DirectServer : public IPCServer {
public:
    explicit DirectServer(Application* application) : IPCServer(application, true) {}
    bool start() override { return true; }
    wxString run(const wxString& line, int access) const {
        Request request = parseRequest(line);
        request.access = access;
        return runCommand(request);
    }

protected:
    void connectionThreadRoutine() override {}
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the configuration file holds a group below "/Events/" (a section
// "[Events]" or "[Events/...]"), judged as strictly as the command set does:
// letter case and blanks around the name do not count.
bool hasEventsGroup(const std::string& config) {
    std::istringstream lines(config);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 2 || line.front() != '[' || line.back() != ']')
            continue;
        wxString first = wxString::FromUTF8(line.substr(1, line.size() - 2)).BeforeFirst('/');
        first.Trim(true).Trim(false);
        if (first.IsSameAs("Events", false))
            return true;
    }
    return false;
}

// Every file below the sandbox: the configuration file and certificates in
// their folder are all a command may make.
void checkFiles(const std::string& sandbox, const std::string& home) {
    for (const auto& entry : fs::recursive_directory_iterator(sandbox)) {
        if (entry.is_directory())
            continue;
        const std::string path = entry.path().string();
        if (path == home + "/vnx.ini" || path.rfind(home + "/vnxcerts/", 0) == 0)
            continue;
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::startConsoleApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string sandbox, home;
    LocalApplication& app = fuzzing::modelApplication(&sandbox, &home);
    static DirectServer* server = [&] {
        auto* made = new DirectServer(&app);
        std::atexit([] { delete server; });
        return made;
    }();

    fuzzing::FuzzInput input(data, size);
    const int access = input.byte() % 4;
    const std::string line = input.rest();

    app.configReset();
    std::error_code ignored;
    fs::remove_all(home + "/vnxcerts", ignored);
    app.configWriteString(kSavedPasswords, wxString("1201,") + kSecret);

    const wxString reply = server->run(wxString::FromUTF8(line.data(), line.size()), access);
    fuzzing::pumpBus();

    checkFiles(sandbox, home);
    if (access != IPCServer::ACCESS_FULL) {
        if (reply.Contains(kSecret))
            std::abort();
        if (hasEventsGroup(readFile(home + "/vnx.ini")))
            std::abort();
    }
    return 0;
}
