#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/Log.h"

namespace rh {

// The full log on disk, a line each with its time and level. The file is rotated: once it
// would pass `maxBytes` it becomes "<name>.1" (older ones move one up, the oldest goes), and
// every run starts a fresh one the same way, so at most `keep` files of bounded size remain.
class LogFile {
public:
    struct Limits {
        std::uintmax_t maxBytes = 1024 * 1024;
        int keep = 5;  // the file itself and keep - 1 older ones
    };
    static constexpr const char* kFileName = "roadhop.log";

    // Null, with `problem` set, when the file cannot be opened.
    static std::unique_ptr<LogFile> Open(const std::filesystem::path& path, Limits limits,
                                         std::string& problem);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // False once the file cannot be written; `problem` then says why.
    bool Write(const Log::Line& line);
    const std::filesystem::path& path() const { return path_; }
    const std::string& problem() const { return problem_; }

private:
    LogFile(std::filesystem::path path, Limits limits);
    bool Rotate();
    bool Reopen();

    std::filesystem::path path_;
    Limits limits_;
    std::FILE* out_ = nullptr;
    std::uintmax_t size_ = 0;
    std::string problem_;
};

}  // namespace rh
