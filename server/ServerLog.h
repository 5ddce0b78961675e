#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace rh {

enum class ServerLogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// The room server's log: leveled lines to stderr, or to a sink (tests read it). Thread-safe,
// since the embedded server logs from its own thread.
class ServerLog {
public:
    using Sink = std::function<void(ServerLogLevel, const std::string&)>;

    explicit ServerLog(ServerLogLevel level = ServerLogLevel::Info) : level_(level) {}

    void SetLevel(ServerLogLevel level);
    void SetSink(Sink sink);
    void Write(ServerLogLevel level, const std::string& line);

    void Debug(const std::string& line) { Write(ServerLogLevel::Debug, line); }
    void Info(const std::string& line) { Write(ServerLogLevel::Info, line); }
    void Warning(const std::string& line) { Write(ServerLogLevel::Warning, line); }
    void Error(const std::string& line) { Write(ServerLogLevel::Error, line); }

    static std::optional<ServerLogLevel> ParseLevel(std::string_view text);
    static const char* LevelName(ServerLogLevel level);

private:
    std::mutex mutex_;
    ServerLogLevel level_;
    Sink sink_;
};

}  // namespace rh
