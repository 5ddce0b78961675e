/*
 * Gives the configuration fetch two local servers to talk to: one replies with a status and body
 * that a test can change while it runs, the other leaves a client waiting. Handlers run on the
 * HTTP server's threads, so `mutex_` guards the answer and the request count.
 */
#include "tests/online/ConfigStub.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rh::test {

ConfigStub::ConfigStub() : server_(std::make_unique<httplib::Server>()) {
    server_->Get("/config", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        ++requests_;
        res.status = status_;
        res.set_content(body_, "application/json");
    });
    // Binding comes before the thread starts, so `port_` is final and Url() usable once the
    // constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

ConfigStub::~ConfigStub() {
    // stop() ends listen_after_bind; without it the join would wait for ever.
    server_->stop();
    thread_.join();
}

void ConfigStub::Answer(int status, const std::string& body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = body;
}

std::string ConfigStub::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/config";
}

int ConfigStub::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

SilentListener::SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    // The kernel completes connections into the backlog; accept is never called, so no reply is
    // sent.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0)
        return;
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

SilentListener::~SilentListener() {
    if (fd_ >= 0) close(fd_);
}

std::string SilentListener::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/config";
}

}  // namespace rh::test
