/*
 * Looks up text settings and converts them to numbers or flags, giving the caller's fallback when
 * a key is missing.
 */
#include "platform/core/Settings.h"

#include <cstdlib>

namespace rh {

std::string Settings::Get(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

int Settings::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    char* end = nullptr;
    long v = std::strtol(it->second.c_str(), &end, 10);
    // The whole text must be a number: "12px" stops at the p and gives the fallback, as does an
    // empty value.
    return (end && *end == '\0' && !it->second.empty()) ? static_cast<int>(v) : fallback;
}

float Settings::GetFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    char* end = nullptr;
    float v = std::strtof(it->second.c_str(), &end);
    return (end && *end == '\0' && !it->second.empty()) ? v : fallback;
}

bool Settings::GetBool(const std::string& key, bool fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const std::string& v = it->second;
    // An empty value means true, so a key stored without text works as a switch. Matching is
    // case-sensitive: "True" gives the fallback.
    if (v.empty() || v == "1" || v == "true" || v == "yes" || v == "on") return true;
    if (v == "0" || v == "false" || v == "no" || v == "off") return false;
    return fallback;
}

}  // namespace rh
