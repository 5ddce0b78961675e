// roadhop-server: the lobby and room relay, with the remote configuration endpoint.

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "server/ConfigHttpServer.h"
#include "server/RoomServer.h"
#include "server/ServerOptions.h"

namespace {

// SIGINT and SIGTERM are blocked and collected here instead of in a handler, so stopping needs
// no global flag and the helper threads never see the signals.
bool StopRequested(const sigset_t& signals) {
    timespec zero{0, 0};
    return sigtimedwait(&signals, nullptr, &zero) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(rh::ServerOptions::Usage(), stdout);
        return 0;
    }
    std::string error;
    const auto options = rh::ServerOptions::Parse(args, error);
    if (!options) {
        std::fprintf(stderr, "roadhop-server: %s\n%s", error.c_str(), rh::ServerOptions::Usage());
        return 2;
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    rh::ServerOptions serving = *options;
    serving.threadedIo = true;
    serving.sharedPort = true;
    rh::RoomServer server(serving);
    if (!server.Start(error)) {
        server.log().Error(error);
        return 1;
    }
    rh::ConfigHttpServer http(server.log());
    if (!options->configPath.empty() &&
        !http.Start(options->address, options->httpPort, options->configPath, error)) {
        server.log().Error(error);
        return 1;
    }
    while (!StopRequested(signals)) server.Poll(10);
    server.log().Info("stop requested");
    http.Stop();
    server.Stop();
    return 0;
}
