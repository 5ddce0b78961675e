/*
 * Filters leveled lines, charges them against an optional rate budget and hands the survivors to a
 * sink or stderr. Write runs level check, budget and output in that order; lines the budget
 * refuses are counted, and the count goes out ahead of the next admitted line or on ReportDropped.
 * One mutex guards all state and stays held while the sink and the clock run, so neither may call
 * back into the same log.
 */
#include "server/ServerLog.h"

#include <chrono>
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

void ServerLog::SetBudget(double linesPerSecond, double burst) {
    std::lock_guard lock(mutex_);
    budget_.emplace(linesPerSecond, burst);
}

void ServerLog::SetClock(std::function<std::uint64_t()> nowMs) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(nowMs);
}

// Reads clock_ without locking, so the caller must already hold the mutex, as Write does.
std::uint64_t ServerLog::NowMs() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void ServerLog::Write(ServerLogLevel level, const std::string& line) {
    std::lock_guard lock(mutex_);
    if (level < level_) return;
    // Checked after the level, so lines filtered out by level use up no budget and are not counted
    // as dropped.
    if (budget_ && !budget_->Allow(NowMs())) {
        ++dropped_;
        ++droppedTotal_;
        return;
    }
    // Goes before the new line, so the log shows the gap where it happened.
    EmitDroppedCount();
    Emit(level, line);
}

void ServerLog::ReportDropped() {
    std::lock_guard lock(mutex_);
    EmitDroppedCount();
}

std::uint64_t ServerLog::droppedLines() const {
    std::lock_guard lock(mutex_);
    return droppedTotal_;
}

// Calls Emit directly, bypassing both level and budget: the report cannot itself be dropped.
// Resetting dropped_ keeps a count from being reported twice, while droppedTotal_ keeps growing.
void ServerLog::EmitDroppedCount() {
    if (dropped_ == 0) return;
    Emit(ServerLogLevel::Warning,
         "log over its budget: " + std::to_string(dropped_) + " lines dropped");
    dropped_ = 0;
}

void ServerLog::Emit(ServerLogLevel level, const std::string& line) {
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
