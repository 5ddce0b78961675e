/*
 * Reads a small JSON file whole and hands back its text, unparsed, once it has proved to be a JSON
 * object. Read opens the file, checks its type and size on the open descriptor, and reads it
 * through ReadBounded; StampOf looks at the path without opening it. Nothing is kept between
 * calls, so callers compare stamps themselves.
 */
#include "server/ConfigDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace rh {
namespace {

// Reads at most `limit` + 1 bytes, so an endless or huge file is told apart without reading it.
std::optional<std::string> ReadBounded(int fd, std::size_t limit) {
    std::string text;
    char chunk[8192];
    // Eight full chunks make 65536 bytes, which still passes a limit of 65536, so a ninth read is
    // needed to tell the end of the file from more data.
    while (text.size() <= limit) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

std::optional<std::string> ConfigDocument::Read(const std::string& path, std::string& error) {
    // Non-blocking, so a FIFO without a writer cannot hold the caller.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = path + ": cannot open the configuration document";
        return std::nullopt;
    }
    struct stat info {};
    const std::string tooLarge = path + ": the configuration document is larger than " +
                                 std::to_string(kMaxBytes) + " bytes";
    std::optional<std::string> text;
    // fstat looks at the descriptor, so the file checked is the one read even if the path is
    // replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + ": the configuration document is not a regular file";
    } else if (static_cast<std::size_t>(info.st_size) > kMaxBytes) {
        error = tooLarge;
    } else if (!(text = ReadBounded(fd, kMaxBytes))) {
        error = path + ": cannot read the configuration document";
    } else if (text->size() > kMaxBytes) {  // grew while read
        error = tooLarge;
        text.reset();
    }
    close(fd);
    if (!text) return std::nullopt;
    try {
        if (!nlohmann::json::parse(*text).is_object()) {
            error = path + ": the configuration document must be a JSON object";
            return std::nullopt;
        }
    } catch (const nlohmann::json::parse_error& e) {
        error = path + ": not valid JSON: " + e.what();
        return std::nullopt;
    }
    return text;
}

std::optional<ConfigDocument::Stamp> ConfigDocument::StampOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    Stamp s;
    s.device = info.st_dev;
    s.inode = info.st_ino;
    s.size = static_cast<std::uint64_t>(info.st_size);
    // In nanoseconds, so two writes within one second can still differ: 5 s and 20 ns give
    // 5000000020.
    s.modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return s;
}

}  // namespace rh
