/*
 * Loads a file into memory under a size limit and scans JSON text for its nesting depth. Both
 * checks report failure as false plus a phrase in error, worded to follow a file name. The depth
 * scan is a flat loop, so it uses no stack however deep the text goes.
 */
#include "platform/core/DataLimits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rh {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a plain file";
}

}  // namespace

// Opened without waiting (a FIFO would wait for a writer) and checked on the open file, so
// what is read is what was checked.
bool DataLimits::ReadFile(const std::string& file, std::string& text, std::string& error,
                          std::size_t maxBytes) {
    text.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot be read";
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = std::string("is not a regular file (") +
                (::fstat(fd, &st) == 0 ? KindOf(st.st_mode) : "cannot be examined") + ")";
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal may interrupt the read before any byte arrives; that is no failure, so it is
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            if (n == 0) return true;
            error = "cannot be read";
            text.clear();
            return false;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        // Tested after each chunk, so text never grows more than 64 KiB past the limit. Exactly
        // maxBytes is still accepted.
        if (text.size() > maxBytes) {
            ::close(fd);
            error = "is larger than " + std::to_string(maxBytes >> 20) + " MiB";
            text.clear();
            return false;
        }
    }
}

bool DataLimits::CheckTextDepth(std::string_view text, std::string& error) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Level 128 passes and the 129th is refused: for a text of only '[' that is at byte
            // 128, counted from 0.
            if (++depth > kMaxTextDepth) {
                error = "nests deeper than " + std::to_string(kMaxTextDepth) +
                        " arrays and objects (at byte " + std::to_string(i) + ")";
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace rh
