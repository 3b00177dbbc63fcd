/*
 * Starts the simulated hub program as a child process and learns where it listens from the lines
 * it prints. The constructor reads the first line as the banner, then one more line per extra hub,
 * parsing each with listeningAddress. A line that is not a listening line stops the constructor,
 * so port_ stays 0 and addresses_ stays empty. Host and port always come from the first hub's
 * line.
 */
#include "tests/hub/SimHubProcess.h"

#include <cstdlib>

namespace hub_test {

namespace {

std::vector<std::string> withProgram(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {SimHubProcess::program()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// "HOST:PORT" of a line "vnx-simhub listening on HOST:PORT (tls)"; empty
// for any other line.
std::string listeningAddress(const std::string& line) {
    const std::string prefix = "vnx-simhub listening on ";
    if (line.rfind(prefix, 0) != 0)
        return std::string();
    const size_t end = line.find(' ', prefix.size());
    const std::string address = line.substr(prefix.size(), end - prefix.size());
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos)
        return std::string();
    // rfind keeps a host that itself holds colons whole; strtol stops at the first non-digit, so
    // "x" or "0" gives 0 and the line is rejected.
    const long port = std::strtol(address.c_str() + colon + 1, nullptr, 10);
    return port > 0 && port <= 65535 ? address : std::string();
}

}  // namespace

SimHubProcess::SimHubProcess(const std::vector<std::string>& args, size_t hubs)
    : child_(withProgram(args)) {
    if (!child_.running())
        return;
    banner_ = child_.readLine();
    const std::string first = listeningAddress(banner_);
    if (first.empty())
        return;
    std::vector<std::string> all = {first};
    while (all.size() < hubs) {
        const std::string next = listeningAddress(child_.readLine());
        if (next.empty())
            return;
        all.push_back(next);
    }
    // Set only once every hub's line has been read, so a partial start leaves addresses() empty.
    addresses_ = all;
    const size_t colon = first.rfind(':');
    host_ = first.substr(0, colon);
    port_ = static_cast<uint16_t>(std::strtol(first.c_str() + colon + 1, nullptr, 10));
}

std::string SimHubProcess::program() {
    const char* dir = std::getenv("VNX_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/tests/support/simhub/vnx-simhub";
}

}  // namespace hub_test
