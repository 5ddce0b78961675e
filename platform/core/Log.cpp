#include "platform/core/Log.h"

#include <cstdio>

namespace rh {

void Log::Info(const std::string& text) { Write(Level::Info, text); }
void Log::Warning(const std::string& text) { Write(Level::Warning, text); }
void Log::Error(const std::string& text) { Write(Level::Error, text); }

std::string Log::Format(const Line& line) {
    switch (line.level) {
        case Level::Warning: return "Warning: " + line.text;
        case Level::Error: return "Error: " + line.text;
        default: return line.text;
    }
}

void Log::Write(Level level, const std::string& text) {
    std::lock_guard lock(mutex_);
    // Keep the newest lines; a long run must not grow without bound.
    if (lines_.size() >= kMaxKept) lines_.erase(lines_.begin(), lines_.begin() + kMaxKept / 2);
    lines_.push_back({level, text});
    if (echo_) std::fprintf(stderr, "%s\n", Format(lines_.back()).c_str());
}

std::vector<Log::Line> Log::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool Log::Contains(const std::string& text) const { return Count(text) > 0; }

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
