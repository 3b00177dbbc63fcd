#include "tests/hub/SimHubProcess.h"

#include <cstdlib>

namespace hub_test {

namespace {

std::vector<std::string> withProgram(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {SimHubProcess::program()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

SimHubProcess::SimHubProcess(const std::vector<std::string>& args) : child_(withProgram(args)) {
    if (!child_.running())
        return;
    // "vnx-simhub listening on HOST:PORT (tls)"
    banner_ = child_.readLine();
    const std::string prefix = "vnx-simhub listening on ";
    if (banner_.rfind(prefix, 0) != 0)
        return;
    const size_t end = banner_.find(' ', prefix.size());
    const std::string address = banner_.substr(prefix.size(), end - prefix.size());
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos)
        return;
    host_ = address.substr(0, colon);
    const long port = std::strtol(address.c_str() + colon + 1, nullptr, 10);
    if (port > 0 && port <= 65535)
        port_ = static_cast<uint16_t>(port);
}

std::string SimHubProcess::program() {
    const char* dir = std::getenv("VNX_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/tests/support/simhub/vnx-simhub";
}

}  // namespace hub_test
