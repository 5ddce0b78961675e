/*
 * Collects log lines in memory and passes each one on to a console stream and an optional file.
 * The level methods all go through Write, which stores the line, echoes it and files it under one
 * lock. Echo and File expect that lock to be held already and must not call a public method that
 * takes it, since the mutex is not recursive.
 */
#include "platform/core/Log.h"

#include <cstdio>

#include "platform/core/LogFile.h"

namespace rh {

Log::Log() : console_(stderr) {}
// Defined here because destroying the unique_ptr needs the complete LogFile, which the header only
// declares.
Log::~Log() = default;

void Log::Debug(const std::string& text) {
    Write(Level::Debug, text);
}
void Log::Info(const std::string& text) {
    Write(Level::Info, text);
}
void Log::Warning(const std::string& text) {
    Write(Level::Warning, text);
}
void Log::Error(const std::string& text) {
    Write(Level::Error, text);
}

std::string Log::Format(const Line& line) {
    switch (line.level) {
        case Level::Warning:
            return "Warning: " + line.text;
        case Level::Error:
            return "Error: " + line.text;
        default:
            return line.text;
    }
}

const char* Log::LevelName(Level level) {
    switch (level) {
        case Level::Debug:
            return "debug";
        case Level::Info:
            return "info";
        case Level::Warning:
            return "warning";
        case Level::Error:
            return "error";
    }
    return "?";
}

void Log::Write(Level level, const std::string& text) {
    // At 20000 kept lines the oldest 10000 go in one erase, so the cost of shifting is not paid on
    // every write.
    std::lock_guard lock(mutex_);
    // Keep the newest lines; a long run must not grow without bound.
    if (lines_.size() >= kMaxKept) lines_.erase(lines_.begin(), lines_.begin() + kMaxKept / 2);
    lines_.push_back({level, text, std::chrono::system_clock::now()});
    Echo(lines_.back());
    File(lines_.back());
}

void Log::Echo(const Line& line) {
    // The comparison relies on Level being declared from least to most severe.
    if (echo_ && line.level >= consoleLevel_) std::fprintf(console_, "%s\n", Format(line).c_str());
}

void Log::File(const Line& line) {
    if (!file_ || file_->Write(line)) return;
    // A full disk or a removed folder loses the file, never the game.
    const Line lost{Level::Warning,
                    "Log file " + file_->path().string() + " cannot be written (" +
                        file_->problem() + "); the log goes on without it",
                    std::chrono::system_clock::now()};
    file_.reset();
    // Stored directly, since Write would lock again. This may reallocate lines_, and `line` can
    // refer into it, so `line` must not be read from here on.
    lines_.push_back(lost);
    Echo(lost);
}

void Log::SetEcho(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

void Log::SetConsoleLevel(Level level) {
    std::lock_guard lock(mutex_);
    consoleLevel_ = level;
}

void Log::SetConsole(std::FILE* stream) {
    std::lock_guard lock(mutex_);
    console_ = stream;
}

void Log::AttachFile(std::unique_ptr<LogFile> file) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
    // A copy, because File appends to lines_ when the file fails, which would invalidate the
    // loop's iterators.
    const std::vector<Line> earlier = lines_;
    for (const Line& line : earlier) File(line);
}

std::vector<Log::Line> Log::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool Log::Contains(const std::string& text) const {
    // Takes no lock of its own: Count does.
    return Count(text) > 0;
}

int Log::Count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& l : lines_)
        if (l.text == text) ++n;
    return n;
}

void Log::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace rh
