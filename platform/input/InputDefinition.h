#pragma once
#include <string>
#include <vector>

namespace rh {

class AssetDatabase;
class InputSystem;

// A stored set of input actions (assets/resources/..., ".inputactions"): checked in full when
// it is loaded, so a bad file is refused with its name and the field at fault before anything
// builds on it. Action sets are built from its text (InputActionAsset::FromJson).
class InputDefinition {
public:
    // The actions a map must have, exactly: the code that reads them names them once.
    struct Expected {
        std::string set;  // the definition's "name"
        std::string map;
        std::vector<std::string> actions;
    };

    InputDefinition(std::string file, std::string text)
        : file_(std::move(file)), text_(std::move(text)) {}

    const std::string& file() const { return file_; }
    const std::string& text() const { return text_; }

    // `input` reads each file once to check it, against the actions it expects of that set.
    static void RegisterLoader(AssetDatabase& assets, InputSystem& input);
    // Throws InputDefinitionError naming `file` and the field when the file lacks an expected
    // action or has one not expected.
    static void CheckActions(const std::string& file, const std::string& text,
                             const std::vector<Expected>& expected);

private:
    std::string file_;
    std::string text_;
};

}  // namespace rh
