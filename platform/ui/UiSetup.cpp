/*
 * Ties each UI class to the name that data files use for it, and to the base class it can be
 * looked up as.
 */
#include "platform/ui/UiSetup.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/KeyNavigation.h"
#include "platform/ui/KeyShortcut.h"
#include "platform/ui/OnScreenButton.h"
#include "platform/ui/PortraitLayout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/StackLayout.h"
#include "platform/ui/Text.h"
#include "platform/ui/TouchHoldButton.h"

namespace rh {

// A base is registered before the classes that name it as their second argument; keep that order
// when adding a widget. Graphic and Selectable go through RegisterBase rather than Register, being
// shared bases of the widgets below them.
void RegisterUiComponents(ComponentRegistry& registry) {
    registry.Register<Canvas>("Canvas");
    registry.Register<RectTransform>("RectTransform");
    registry.RegisterBase<Graphic>("Graphic");
    registry.RegisterBase<Selectable>("Selectable");
    registry.Register<Image, Graphic>("Image");
    registry.Register<Text, Graphic>("Text");
    registry.Register<Button, Selectable>("Button");
    registry.Register<InputField, Selectable>("InputField");
    registry.Register<TouchHoldButton, Selectable>("TouchHoldButton");
    // The direct base is named here, not Selectable, which TouchHoldButton's own entry already
    // leads to.
    registry.Register<OnScreenButton, TouchHoldButton>("OnScreenButton");
    registry.Register<Animator>("Animator");
    registry.Register<KeyShortcut>("KeyShortcut");
    registry.Register<KeyNavigation>("KeyNavigation");
    registry.Register<PortraitLayout>("PortraitLayout");
    registry.Register<StackLayout>("StackLayout");
}

}  // namespace rh
