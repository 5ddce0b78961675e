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

// SIGINT, SIGTERM and SIGHUP are blocked from the first line and collected here instead of in a
// handler, so no global flag is needed and the helper threads never see them. 0 when none came.
int NextSignal(const sigset_t& signals) {
    timespec zero{0, 0};
    const int signal = sigtimedwait(&signals, nullptr, &zero);
    return signal > 0 ? signal : 0;
}

}  // namespace

int main(int argc, char** argv) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto options = rh::ServerOptions::Parse(args, error);
    if (!options) {
        std::fprintf(stderr, "roadhop-server: %s (roadhop-server --help lists the options)\n",
                     error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(rh::ServerOptions::Usage().c_str(), stdout);
        return 0;
    }

    rh::ServerOptions serving = *options;
    serving.threadedIo = true;
    serving.sharedPort = true;
    rh::RoomServer server(serving);
    if (!server.Start(error)) {
        server.log().Error(error);
        return 1;
    }
    rh::ConfigHttpServer http(server.log(),
                              {options->httpMaxConnections, 8, options->httpTimeoutMs});
    if (!options->configPath.empty() &&
        !http.Start(options->address, options->httpPort, options->configPath, error)) {
        server.log().Error(error);
        return 1;
    }
    for (;;) {
        const int signal = NextSignal(signals);
        if (signal == SIGHUP) http.RequestReload();
        if (signal != 0 && signal != SIGHUP) break;
        server.Poll(10);
    }
    server.log().Info("stop requested");
    http.Stop();
    server.Stop();
    return 0;
}
