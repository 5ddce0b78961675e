#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rh {

// The remote configuration document as a file: read whole within a size limit, checked to be
// a JSON object, and recognised again when it has not changed on disk.
class ConfigDocument {
public:
    static constexpr std::size_t kMaxBytes = 64 * 1024;

    // What tells one version of the file from another without reading it.
    struct Stamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    // The file's text, or nothing with `error` naming the file and the fault.
    static std::optional<std::string> Read(const std::string& path, std::string& error);
    // Nothing when the file cannot be looked at.
    static std::optional<Stamp> StampOf(const std::string& path);
};

}  // namespace rh
