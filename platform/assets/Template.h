#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace rh {

// A stored object tree, fully resolved (its base and patches applied, nested templates
// inlined), ready to be spawned as copies.
class Template {
public:
    Template(std::string path, nlohmann::json doc) : path_(std::move(path)), doc_(std::move(doc)) {}
    const std::string& path() const { return path_; }
    const nlohmann::json& doc() const { return doc_; }
    std::string name() const { return doc_.value("name", path_); }

private:
    std::string path_;
    nlohmann::json doc_;
};

}  // namespace rh
