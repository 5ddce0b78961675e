/*
 * Declares a reader whose one public call, Read, runs a private step for each level of the
 * definition. Those steps fetch fields through shared checking helpers, which all end in Fail when
 * something is wrong. The source label is the only state and every method is const, so one reader
 * can be used for several texts.
 */
#pragma once
#include <initializer_list>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace rh {

class InputActionAsset;
class InputActionMap;
class InputSystem;

// Reads an input definition text into an action set, naming the source and the field of the
// first problem it meets (InputDefinitionError).
class InputDefinitionReader {
public:
    explicit InputDefinitionReader(std::string source) : source_(std::move(source)) {}

    // Never returns null: a failure throws instead. The caller owns the result.
    std::unique_ptr<InputActionAsset> Read(std::string_view json, InputSystem& input) const;

private:
    void ReadMap(const nlohmann::json& j, const std::string& where, InputActionAsset& asset) const;
    void ReadActions(const nlohmann::json& j, const std::string& where, InputActionMap& map) const;
    void ReadBindings(const nlohmann::json& j, const std::string& where, InputActionMap& map) const;
    void ReadControlSchemes(const nlohmann::json& j, InputActionAsset& asset) const;

    // `where` is the path of the enclosing object, without `key`; the helpers append the key
    // themselves.
    std::string Text(const nlohmann::json& obj, const char* key, const std::string& where,
                     bool required) const;
    bool Flag(const nlohmann::json& obj, const char* key, const std::string& where) const;
    const nlohmann::json* List(const nlohmann::json& obj, const char* key,
                               const std::string& where) const;
    void OnlyKeys(const nlohmann::json& obj, std::initializer_list<const char*> known,
                  const std::string& where) const;
    void RequireEmpty(const nlohmann::json& obj, const char* key, const std::string& where) const;
    // Being noreturn, it lets callers go on after a failed test without an else branch.
    [[noreturn]] void Fail(const std::string& where, const std::string& problem) const;

    // Used just as the prefix of error messages; the reader opens no file.
    std::string source_;
};

}  // namespace rh
