#include "server/ServerLog.h"

#include <cstdio>

namespace rh {

void ServerLog::SetLevel(ServerLogLevel level) {
    std::lock_guard lock(mutex_);
    level_ = level;
}

void ServerLog::SetSink(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void ServerLog::Write(ServerLogLevel level, const std::string& line) {
    std::lock_guard lock(mutex_);
    if (level < level_) return;
    if (sink_) {
        sink_(level, line);
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", LevelName(level), line.c_str());
}

std::optional<ServerLogLevel> ServerLog::ParseLevel(std::string_view text) {
    if (text == "debug") return ServerLogLevel::Debug;
    if (text == "info") return ServerLogLevel::Info;
    if (text == "warning") return ServerLogLevel::Warning;
    if (text == "error") return ServerLogLevel::Error;
    return std::nullopt;
}

const char* ServerLog::LevelName(ServerLogLevel level) {
    switch (level) {
        case ServerLogLevel::Debug:
            return "debug";
        case ServerLogLevel::Info:
            return "info";
        case ServerLogLevel::Warning:
            return "warning";
        case ServerLogLevel::Error:
            return "error";
    }
    return "?";
}

}  // namespace rh
