#pragma once
#include <map>
#include <string>
#include <vector>

namespace rh {

// Run settings as key/value strings: command-line options (--key value / --flag) and build
// defaults. Facilities read what they need by key.
class Settings {
public:
    void Set(const std::string& key, const std::string& value) { values_[key] = value; }
    bool Has(const std::string& key) const { return values_.count(key) > 0; }
    std::string Get(const std::string& key, const std::string& fallback = "") const;
    int GetInt(const std::string& key, int fallback = 0) const;
    float GetFloat(const std::string& key, float fallback = 0.0f) const;
    bool GetBool(const std::string& key, bool fallback = false) const;
    const std::map<std::string, std::string>& All() const { return values_; }

private:
    std::map<std::string, std::string> values_;
};

}  // namespace rh
