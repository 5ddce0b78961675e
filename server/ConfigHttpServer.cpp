#include "server/ConfigHttpServer.h"

#include <httplib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/ServerLog.h"

namespace rh {

ConfigHttpServer::ConfigHttpServer(ServerLog& log) : log_(log) {}

ConfigHttpServer::~ConfigHttpServer() {
    Stop();
}

bool ConfigHttpServer::Start(const std::string& address, std::uint16_t port,
                             const std::string& documentPath, std::string& error) {
    std::ifstream file(documentPath, std::ios::binary);
    if (!file) {
        error = documentPath + ": cannot open the configuration document";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    document_ = text.str();
    try {
        const auto parsed = nlohmann::json::parse(document_);
        if (!parsed.is_object()) {
            error = documentPath + ": the configuration document must be a JSON object";
            return false;
        }
    } catch (const nlohmann::json::parse_error& e) {
        error = documentPath + ": not valid JSON: " + e.what();
        return false;
    }
    server_ = std::make_unique<httplib::Server>();
    server_->Get("/config", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(document_, "application/json");
    });
    const int bound = port == 0 ? server_->bind_to_any_port(address)
                                : (server_->bind_to_port(address, port) ? port : -1);
    if (bound <= 0) {
        error = "cannot serve HTTP on " + address + ":" + std::to_string(port);
        server_.reset();
        return false;
    }
    port_ = static_cast<std::uint16_t>(bound);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    log_.Info("serving " + documentPath + " at http://" + address + ":" + std::to_string(port_) +
              "/config");
    return true;
}

void ConfigHttpServer::Stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace rh
