#pragma once
#include <string>

#include "platform/ui/Graphic.h"
#include "platform/ui/Rect.h"

namespace rh {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// A text label in the UI font (DejaVu Sans, or DejaVu Sans Bold with `bold`). Lines break at
// '\n' and, with wrap on, at spaces to fit the rectangle's width.
class Text : public Graphic {
public:
    std::string text;
    float fontSize = 36.0f;  // canvas units
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wrap = true;

    static void Fields(FieldBinder<Text>& f);
    void SetText(const std::string& t) { text = t; }

    void Draw(UiDrawList& out, float scale) const override;
    // Width of `s` at this text's size, canvas units (the caret of an input field uses it).
    float MeasureWidth(const std::string& s) const;
    // The box its lines take when drawn at `scale` (pixels, bottom-left origin), which may
    // reach past its rectangle when a line does not fit; empty for no text or no font.
    Rect DrawnRect(float scale) const;
};

}  // namespace rh

// "UpperLeft" ... "LowerRight" in the data files.
#include "platform/assets/FieldCodec.h"
namespace rh {
template <>
struct FieldCodec<TextAnchor> {
    static void Read(const nlohmann::json& j, BindContext& ctx, TextAnchor& out);
};
}  // namespace rh
