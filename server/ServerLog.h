#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/RateLimiter.h"

namespace rh {

enum class ServerLogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// The room server's log: leveled lines to stderr, or to a sink (tests read it). Thread-safe,
// since the embedded server logs from its own thread. With a budget, the lines of all
// connections together are bounded; what goes over is counted and the count written later.
class ServerLog {
public:
    using Sink = std::function<void(ServerLogLevel, const std::string&)>;

    explicit ServerLog(ServerLogLevel level = ServerLogLevel::Info) : level_(level) {}

    void SetLevel(ServerLogLevel level);
    void SetSink(Sink sink);
    // At most `linesPerSecond` lines a second after a burst of `burst`.
    void SetBudget(double linesPerSecond, double burst);
    // Milliseconds of a steady clock; the budget reads it (tests set their own).
    void SetClock(std::function<std::uint64_t()> nowMs);
    // Writes how many lines went over the budget since the last such line, if any did.
    void ReportDropped();
    std::uint64_t droppedLines() const;
    void Write(ServerLogLevel level, const std::string& line);

    void Debug(const std::string& line) { Write(ServerLogLevel::Debug, line); }
    void Info(const std::string& line) { Write(ServerLogLevel::Info, line); }
    void Warning(const std::string& line) { Write(ServerLogLevel::Warning, line); }
    void Error(const std::string& line) { Write(ServerLogLevel::Error, line); }

    static std::optional<ServerLogLevel> ParseLevel(std::string_view text);
    static const char* LevelName(ServerLogLevel level);

private:
    void Emit(ServerLogLevel level, const std::string& line);
    void EmitDroppedCount();
    std::uint64_t NowMs() const;

    mutable std::mutex mutex_;
    ServerLogLevel level_;
    Sink sink_;
    std::optional<RateLimiter> budget_;
    std::function<std::uint64_t()> clock_;
    std::uint64_t dropped_ = 0;  // since the last report
    std::uint64_t droppedTotal_ = 0;
};

}  // namespace rh
