/*
 * Keeps only the control paths that InputLayout::Require accepts, in their given order; when none
 * pass, the component stays with an empty list.
 */
#include "platform/ui/KeyShortcut.h"

#include <stdexcept>

#include "platform/input/InputLayout.h"

namespace rh {

void KeyShortcut::Start() {
    std::vector<std::string> good;
    for (const std::string& path : controls) {
        try {
            InputLayout::Require(path);
            good.push_back(path);
        } catch (const std::invalid_argument& e) {
            log().Error("KeyShortcut on " + gameObject().name + ": " + e.what());
        }
    }
    controls = std::move(good);
}

}  // namespace rh
