/*
 * Filters the `next`, `previous` and `submit` paths at start through InputLayout::Require, so a
 * bad path costs only itself and not the rest of its list.
 */
#include "platform/ui/KeyNavigation.h"

#include <stdexcept>

#include "platform/input/InputLayout.h"

namespace rh {

void KeyNavigation::Start() {
    // Pointers, so the assignment at the end of each round replaces the member itself.
    for (std::vector<std::string>* list : {&next, &previous, &submit}) {
        std::vector<std::string> good;
        for (const std::string& path : *list) {
            try {
                InputLayout::Require(path);
                good.push_back(path);
            } catch (const std::invalid_argument& e) {
                log().Error("KeyNavigation on " + gameObject().name + ": " + e.what());
            }
        }
        *list = std::move(good);
    }
}

}  // namespace rh
