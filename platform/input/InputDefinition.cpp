/*
 * Accepts an ".inputactions" file once its text has passed two checks: a full trial build by the
 * reader, then a comparison of its actions with the lists registered on the input system. Both
 * report a problem by throwing InputDefinitionError, which the load callback turns into an error
 * string and a null result. The object that is kept holds the file name and the raw text, not the
 * action set built for the check.
 */
#include "platform/input/InputDefinition.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/assets/AssetDatabase.h"
#include "platform/core/DataLimits.h"
#include "platform/input/InputActionAsset.h"
#include "platform/input/InputDefinitionReader.h"
#include "platform/input/InputSystem.h"

namespace rh {

namespace {

bool Listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The index of the map named `name`, or -1.
int MapIndex(const nlohmann::json& maps, const std::string& name) {
    // The reader refuses a second map of the same name, so the first match settles it.
    for (size_t i = 0; i < maps.size(); ++i)
        if (maps[i].value("name", "") == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

void InputDefinition::RegisterLoader(AssetDatabase& assets, InputSystem& input) {
    assets.RegisterLoader<InputDefinition>(
        {".inputactions"},
        [&input](const std::string& file, const std::string&,
                 std::string& error) -> std::unique_ptr<InputDefinition> {
            std::string text;
            if (!DataLimits::ReadFile(file, text, error)) {
                error = file + ": " + error;
                return nullptr;
            }
            try {
                // Read has to come before CheckActions, which indexes the JSON without testing its
                // shape.
                InputDefinitionReader(file).Read(text, input);  // built once to check, then gone
                CheckActions(file, text, input.expectedActions());
            } catch (const InputDefinitionError& e) {
                error = e.what();
                return nullptr;
            }
            return std::make_unique<InputDefinition>(file, std::move(text));
        });
}

void InputDefinition::CheckActions(const std::string& file, const std::string& text,
                                   const std::vector<Expected>& expected) {
    const nlohmann::json root = nlohmann::json::parse(text);  // the reader has checked its shape
    const nlohmann::json& maps = root["maps"];
    auto fail = [&file](const std::string& where, const std::string& problem) {
        throw InputDefinitionError(file + ": " + where + ": " + problem);
    };
    for (const Expected& e : expected) {
        // A set for which nothing was registered passes without a comparison.
        if (root.value("name", "") != e.set) continue;
        const int m = MapIndex(maps, e.map);
        if (m < 0) fail("maps", "no map \"" + e.map + "\"");
        const std::string where = "maps[" + std::to_string(m) + "].actions";
        // A map without "actions" counts as an empty list, so the first expected name is then
        // reported as missing.
        const nlohmann::json& actions = maps[m].value("actions", nlohmann::json::array());
        std::vector<std::string> found;
        for (size_t i = 0; i < actions.size(); ++i) {
            found.push_back(actions[i]["name"].get<std::string>());
            if (!Listed(e.actions, found.back()))
                fail(where + "[" + std::to_string(i) + "].name",
                     "action \"" + found.back() + "\" is not one the game reads");
        }
        // The loop above refuses extra actions, this one refuses gaps. With {Move, Jump} expected
        // and just Move in the first map, the loop above passes and this one fails with:
        // maps[0].actions: no action "Jump".
        for (const std::string& name : e.actions)
            if (!Listed(found, name)) fail(where, "no action \"" + name + "\"");
    }
}

}  // namespace rh
