#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rh {

// The debug log: plain lines; warnings and errors are marked. Lines are kept for tests to
// read and echoed to stderr unless muted. Safe to call from worker threads.
class Log {
public:
    enum class Level { Info, Warning, Error };
    struct Line {
        Level level;
        std::string text;
    };

    void Info(const std::string& text);
    void Warning(const std::string& text);
    void Error(const std::string& text);
    void Write(Level level, const std::string& text);

    // What the sink has kept, in order; `Contains` tests for a whole line's text.
    std::vector<Line> Lines() const;
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;
    void Clear();

    void SetEcho(bool echo) { echo_ = echo; }
    static std::string Format(const Line& line);

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    bool echo_ = true;
    static constexpr size_t kMaxKept = 20000;
};

}  // namespace rh
