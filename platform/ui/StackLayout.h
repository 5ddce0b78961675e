#pragma once
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class RectTransform;

// Stacks the shown `items` from the top of this rectangle down, `spacing` apart, and fits
// this rectangle's height to them: a hidden item leaves no gap. Items keep their own x.
class StackLayout : public Behaviour {
public:
    std::vector<Ref<RectTransform>> items;
    float spacing = 20.0f;
    float paddingTop = 40.0f;
    float paddingBottom = 40.0f;

    static void Fields(FieldBinder<StackLayout>& f) {
        f("items", &StackLayout::items);
        f("spacing", &StackLayout::spacing);
        f("paddingTop", &StackLayout::paddingTop);
        f("paddingBottom", &StackLayout::paddingBottom);
    }
    bool WantsUpdate() const override { return false; }

    void Arrange();
};

}  // namespace rh
