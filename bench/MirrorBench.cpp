// How far a mirror of a driven car is from where its owner has it. Two devices in one process
// and a room server on loopback; the owner weaves down a flat road with the throttle held, on
// the real clock, and each frame the mirror's position on the other device is compared with
// the owner's at the same moment, and with the owner's own 0.1 s earlier (the mirror shows the
// car that far in the past, to have two samples to blend between). Run once on plain loopback
// and once through a relay adding 80 ms +- 20 ms and 2 % loss each way.
// Reports the median and the 99th percentile, in world units (metres), over --seconds each.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/input/InputSystem.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "server/RoomServer.h"
#include "tests/support/OnlineCarRig.h"
#include "tests/support/UdpRelay.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kFrame = 1.0f / 60.0f;

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

struct Errors {
    std::vector<double> now, delayed;
    double speed = 0.0;
};

Errors Measure(double seconds, bool lossy) {
    rh::ServerOptions options;
    options.port = 0;
    options.logLevel = rh::ServerLogLevel::Error;
    rh::RoomServer server(options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "room server: %s\n", error.c_str());
        std::exit(1);
    }
    std::unique_ptr<rh::test::UdpRelay> relay;
    rh::NetSettings net;
    net.port = server.port();
    if (lossy) {
        relay = std::make_unique<rh::test::UdpRelay>(server.port(), rh::test::UdpRelay::Link{});
        net.port = relay->port();
    }
    rh::onlinecar::MatchDevice owner, viewer;
    auto frame = [&] {
        server.Poll(0);
        owner.Run(1, kFrame);
        server.Poll(0);
        viewer.Run(1, kFrame);
    };
    // Paced to the real clock, so the link's delays mean what they say.
    auto start = Clock::now();
    long frames = 0;
    auto paced = [&] {
        frame();
        ++frames;
        std::this_thread::sleep_until(
            start + std::chrono::microseconds(static_cast<long>(frames * kFrame * 1e6)));
    };
    owner.net().Connect(net);
    viewer.net().Connect(net);
    while (!(owner.net().IsConnected() && viewer.net().IsConnected())) paced();
    owner.net().CreateRoom();
    while (!owner.net().InRoom()) paced();
    viewer.net().JoinRandomRoom();
    while (!viewer.net().InRoom()) paced();
    rh::GameObject* car = owner.SpawnCar(1, {0, 1, 0});
    const int id = car->GetComponent<rh::NetworkView>()->ViewId();
    while (!viewer.net().FindView(id)) paced();
    rh::GameObject* mirror = &viewer.net().FindView(id)->gameObject();
    for (int i = 0; i < 120; ++i) paced();  // settle on the wheels

    auto& keys = owner.engine->System<rh::InputSystem>()->scripted();
    keys.Press("<Keyboard>/w");
    Errors e;
    std::deque<rh::Vector3> past;  // the owner's positions, one a frame
    const int delayFrames =
        static_cast<int>(std::lround(rh::NetworkView::kInterpolationDelay / kFrame));
    const long measured = static_cast<long>(seconds / kFrame);
    const rh::Vector3 from = car->transform().position();
    for (long i = 0; i < measured; ++i) {
        // Weave: a second each way.
        const bool right = (i / 60) % 2 == 0;
        keys.SetValue("<Keyboard>/d", right ? 1.0f : 0.0f);
        keys.SetValue("<Keyboard>/a", right ? 0.0f : 1.0f);
        paced();
        const rh::Vector3 at = car->transform().position();
        past.push_back(at);
        if (static_cast<int>(past.size()) > delayFrames + 1) past.pop_front();
        const rh::Vector3 shown = mirror->transform().position();
        if (i < 60) continue;  // let the mirror catch up with the start
        e.now.push_back(glm::distance(shown, at));
        e.delayed.push_back(glm::distance(shown, past.front()));
    }
    e.speed = glm::distance(car->transform().position(), from) / seconds;
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20.0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds") seconds = std::strtod(argv[++i], nullptr);
    if (!(seconds >= 2.0 && seconds <= 600.0)) {
        std::fprintf(stderr, "usage: roadhop_bench_mirror [--seconds 2..600]\n");
        return 2;
    }
    for (bool lossy : {false, true}) {
        const Errors e = Measure(seconds, lossy);
        std::printf(
            "%-34s speed %5.1f m/s  now: median %.3f m, p99 %.3f m  vs 0.1 s before: median "
            "%.3f m, p99 %.3f m  (%zu frames)\n",
            lossy ? "relay 80+-20 ms, 2 % loss each way" : "loopback", e.speed,
            Quantile(e.now, 0.5), Quantile(e.now, 0.99), Quantile(e.delayed, 0.5),
            Quantile(e.delayed, 0.99), e.now.size());
    }
    return 0;
}
