#pragma once
#include <vector>

#include "platform/core/Event.h"
#include "platform/ui/PersistentCall.h"
#include "platform/ui/Selectable.h"

namespace rh {

// A push button: onClick runs when a pointer that went down on it comes up over it, while it
// is interactable. Listeners come from code (AddListener) or from the data file's "onClick"
// list of {"target", "method", "arg"} calls.
class Button : public Selectable {
public:
    Event<> onClick;

    static void Fields(FieldBinder<Button>& f);
    void OnPointerUp(int pointerId, bool stillOver) override;
    // What a click does, for scripts and keyboard shortcuts (nothing when not interactable).
    void Click();
};

}  // namespace rh
