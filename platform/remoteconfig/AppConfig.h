#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace rh {

// The application's configuration document: a JSON object read by key with a default.
class AppConfig {
public:
    using WarningSink = std::function<void(const std::string&)>;

    AppConfig() = default;
    AppConfig(nlohmann::json document, WarningSink warn)
        : document_(std::move(document)), warn_(std::move(warn)) {}

    bool HasKey(const std::string& key) const;
    // The integer under `key`; `fallback` when it is missing or not a 32-bit whole number
    // (the latter with a warning naming the key).
    std::int32_t GetInt(const std::string& key, std::int32_t fallback = 0) const;
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    const nlohmann::json& document() const { return document_; }

private:
    void Warn(const std::string& line) const;

    nlohmann::json document_ = nlohmann::json::object();
    WarningSink warn_;
};

}  // namespace rh
