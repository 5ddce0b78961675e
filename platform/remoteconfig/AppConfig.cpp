/*
 * Looks up keys in a JSON document and returns the caller's fallback when a value is missing or of
 * the wrong type. A missing key is silent; a value that cannot be used is also reported through
 * Warn, which does nothing without a sink.
 */
#include "platform/remoteconfig/AppConfig.h"

#include <limits>

namespace rh {

bool AppConfig::HasKey(const std::string& key) const {
    return document_.is_object() && document_.contains(key);
}

void AppConfig::Warn(const std::string& line) const {
    if (warn_) warn_(line);
}

std::int32_t AppConfig::GetInt(const std::string& key, std::int32_t fallback) const {
    if (!HasKey(key)) return fallback;
    const nlohmann::json& v = document_.at(key);
    // Tests how the number is stored: 3.0 is a float in JSON terms and is refused.
    if (!v.is_number_integer()) {
        Warn("remote config: \"" + key + "\" is not a whole number: " + v.dump());
        return fallback;
    }
    using Limits = std::numeric_limits<std::int32_t>;
    // Unsigned values are compared as unsigned, since converting one above the int64_t range first
    // could turn it negative and let it pass.
    const bool fits =
        v.is_number_unsigned()
            ? v.get<std::uint64_t>() <= std::uint64_t(Limits::max())
            : v.get<std::int64_t>() >= Limits::min() && v.get<std::int64_t>() <= Limits::max();
    if (!fits) {
        Warn("remote config: \"" + key + "\" is out of range: " + v.dump());
        return fallback;
    }
    return static_cast<std::int32_t>(v.get<std::int64_t>());
}

std::string AppConfig::GetString(const std::string& key, const std::string& fallback) const {
    if (!HasKey(key)) return fallback;
    const nlohmann::json& v = document_.at(key);
    if (v.is_string()) return v.get<std::string>();
    Warn("remote config: \"" + key + "\" is not a text: " + v.dump());
    return fallback;
}

}  // namespace rh
