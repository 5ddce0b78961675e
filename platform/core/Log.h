#pragma once
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rh {

class LogFile;

// The debug log: plain lines with a level. Every line is kept for tests to read; stderr shows
// the lines from the console level up (warnings and errors unless told otherwise), and an
// attached file takes them all. Safe to call from worker threads.
class Log {
public:
    enum class Level { Debug, Info, Warning, Error };
    struct Line {
        Level level;
        std::string text;
        std::chrono::system_clock::time_point time{};  // when it was written
    };

    Log();
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void Debug(const std::string& text);
    void Info(const std::string& text);
    void Warning(const std::string& text);
    void Error(const std::string& text);
    void Write(Level level, const std::string& text);

    // What the sink has kept, in order; `Contains` tests for a whole line's text.
    std::vector<Line> Lines() const;
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;
    void Clear();

    void SetEcho(bool echo);
    // Lines below `level` are kept and filed but not echoed.
    void SetConsoleLevel(Level level);
    // The console's own stream (stderr unless a test takes it).
    void SetConsole(std::FILE* stream);
    // From now on every line also goes to `file`; the lines kept so far go there first.
    void AttachFile(std::unique_ptr<LogFile> file);

    static std::string Format(const Line& line);
    static const char* LevelName(Level level);

private:
    void Echo(const Line& line);
    void File(const Line& line);

    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    bool echo_ = true;
    Level consoleLevel_ = Level::Warning;
    std::FILE* console_;
    std::unique_ptr<LogFile> file_;
    static constexpr size_t kMaxKept = 20000;
};

}  // namespace rh
