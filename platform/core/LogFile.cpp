/*
 * Writes log lines to a size-limited file and shifts full files to numbered names. Open hands out
 * an object only once its stream is open, by rotating a non-empty earlier log away or by starting
 * an empty file. Write rotates first when a line would not fit, and Rotate ends in Reopen, which
 * resets the byte count. Failures leave their reason in problem_.
 */
#include "platform/core/LogFile.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>

namespace rh {

namespace {

std::string Stamp(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // Zero padding keeps the fraction readable: 42 ms past the second gives ".042".
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(ms));
    return text;
}

std::filesystem::path Older(const std::filesystem::path& path, int n) {
    return path.string() + "." + std::to_string(n);
}

}  // namespace

LogFile::LogFile(std::filesystem::path path, Limits limits)
    : path_(std::move(path)), limits_(limits) {}

LogFile::~LogFile() {
    if (out_) std::fclose(out_);
}

std::unique_ptr<LogFile> LogFile::Open(const std::filesystem::path& path, Limits limits,
                                       std::string& problem) {
    std::unique_ptr<LogFile> file(new LogFile(path, limits));
    std::error_code ec;
    // On error file_size returns the largest value, which also passes the > 0 test, so ec has to
    // be checked as well.
    const bool earlierRun = std::filesystem::file_size(path, ec) > 0 && !ec;
    if ((earlierRun && !file->Rotate()) || (!earlierRun && !file->Reopen())) {
        problem = file->problem_;
        return nullptr;
    }
    return file;
}

bool LogFile::Write(const Log::Line& line) {
    const std::string text =
        Stamp(line.time) + " " + Log::LevelName(line.level) + " " + line.text + "\n";
    // With a limit of 100, 90 bytes written and a 20-byte line, the file rotates first. An empty
    // file takes a line of any length, as rotating would gain no room.
    if (size_ > 0 && size_ + text.size() > limits_.maxBytes && !Rotate()) return false;
    // Flushing per line hands it to the system at once and brings out errors that buffering would
    // hide until later.
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fflush(out_) != 0) {
        problem_ = std::strerror(errno);
        return false;
    }
    size_ += text.size();
    return true;
}

// The oldest goes, each older file moves one up, the current one becomes ".1".
bool LogFile::Rotate() {
    if (out_) std::fclose(out_);
    out_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(Older(path_, limits_.keep - 1), ec);
    // Highest number first, so each target name is already vacated: with keep 5, .4 is removed,
    // then .3 becomes .4, .2 becomes .3 and .1 becomes .2.
    for (int n = limits_.keep - 2; n >= 1; --n) {
        if (std::filesystem::exists(Older(path_, n), ec))
            std::filesystem::rename(Older(path_, n), Older(path_, n + 1), ec);
    }
    if (limits_.keep > 1)
        std::filesystem::rename(path_, Older(path_, 1), ec);
    else
        std::filesystem::remove(path_, ec);
    return Reopen();
}

bool LogFile::Reopen() {
    out_ = std::fopen(path_.c_str(), "w");
    size_ = 0;
    if (!out_) problem_ = std::strerror(errno);
    return out_ != nullptr;
}

}  // namespace rh
