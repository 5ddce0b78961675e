/*
 * Breaks a label's string into lines and turns them into glyph quads, or into the box those quads
 * span. Draw and DrawnRect take the same path: font from UiSystem, rectangle from the
 * RectTransform, Lines for the breaks, then alignment, so a change to the placement in one has to
 * be made in the other. Lines are broken in canvas units and placed in pixels, which keeps the
 * breaks the same at every scale. Without a loaded font nothing is drawn and the measurements come
 * out as zero.
 */
#include "platform/ui/Text.h"

#include <algorithm>
#include <map>

#include "platform/core/Engine.h"
#include "platform/render/RenderOverlay.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace rh {

void Text::Fields(FieldBinder<Text>& f) {
    GraphicFields(f);
    f("text", &Text::text);
    f("fontSize", &Text::fontSize);
    f("alignment", &Text::alignment);
    f("bold", &Text::bold);
    f("wrap", &Text::wrap);
}

void FieldCodec<TextAnchor>::Read(const nlohmann::json& j, BindContext&, TextAnchor& out) {
    static const std::map<std::string, TextAnchor> names = {
        {"UpperLeft", TextAnchor::UpperLeft},       {"UpperCenter", TextAnchor::UpperCenter},
        {"UpperRight", TextAnchor::UpperRight},     {"MiddleLeft", TextAnchor::MiddleLeft},
        {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
        {"LowerLeft", TextAnchor::LowerLeft},       {"LowerCenter", TextAnchor::LowerCenter},
        {"LowerRight", TextAnchor::LowerRight}};
    // The type is tested first because get<std::string>() throws the JSON library's own error on a
    // non-string. On either failure `out` keeps its old value.
    if (!j.is_string() || !names.count(j.get<std::string>()))
        throw BindError("expected an alignment such as \"MiddleCenter\" or \"UpperLeft\"");
    out = names.at(j.get<std::string>());
}

namespace {

const Font* FontOf(const Text& t) {
    auto* ui = t.engine().System<UiSystem>();
    if (!ui) return nullptr;
    // Asking for the font loads both faces on first use. The object exists even when its file
    // failed to load, hence the loaded() test.
    const Font& f = ui->font(t.bold);
    return f.loaded() ? &f : nullptr;
}

// Splits into lines at '\n' and, when wrapping, at spaces so each fits `width`.
std::vector<std::string> Lines(const Font& font, const std::string& text, float size, float width,
                               bool wrap) {
    std::vector<std::string> out;
    size_t start = 0;
    // The `<=` lets a trailing '\n' yield a last, empty line: for "a\n" `start` becomes 2, equal
    // to the size, and "" is still added. Empty text likewise gives one empty line.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string para =
            text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!wrap || font.MeasureWidth(para, size) <= width) {
            out.push_back(para);
        } else {
            std::string line;
            size_t i = 0;
            while (i < para.size()) {
                size_t sp = para.find(' ', i);
                std::string word =
                    para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
                std::string candidate = line.empty() ? word : line + " " + word;
                // A word wider than `width` gets a line to itself and sticks out, as words are not
                // split. The empty() test keeps a blank line from being added before such a word.
                if (!line.empty() && font.MeasureWidth(candidate, size) > width) {
                    out.push_back(line);
                    line = word;
                } else {
                    line = candidate;
                }
                if (sp == std::string::npos) break;
                i = sp + 1;
            }
            out.push_back(line);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

}  // namespace

float Text::MeasureWidth(const std::string& s) const {
    const Font* font = FontOf(*this);
    return font ? font->MeasureWidth(s, fontSize) : 0.0f;
}

Rect Text::DrawnRect(float scale) const {
    const Font* font = FontOf(*this);
    RectTransform* rt = rectTransform();
    if (!font || !rt || text.empty()) return {};
    const Rect r = rt->canvasRect();
    const float px = fontSize * scale, k = font->ScaleFor(px);
    const float lineHeight = (font->ascent() - font->descent() + font->lineGap()) * k;
    const std::vector<std::string> lines = Lines(*font, text, fontSize, r.width, wrap);
    const float blockHeight = lineHeight * float(lines.size());
    // Relies on TextAnchor listing left, center, right within upper, middle, lower. MiddleRight is
    // 5, so col is 5 % 3 = 2 and row is 5 / 3 = 1.
    const int col = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
    float top = r.yMax() * scale;
    if (row == 1) top -= (r.height * scale - blockHeight) * 0.5f;
    if (row == 2) top -= r.height * scale - blockHeight;
    float widest = 0.0f;
    // Shorter lines are aligned within the same rectangle, so the span of the widest one covers
    // them all.
    for (const std::string& line : lines) widest = std::max(widest, font->MeasureWidth(line, px));
    float x = r.x * scale;
    if (col == 1) x += (r.width * scale - widest) * 0.5f;
    if (col == 2) x += r.width * scale - widest;
    // The last line's descent is ink; its line gap is not.
    const float height = blockHeight - font->lineGap() * k;
    return Rect(x, top - height, widest, height);
}

void Text::Draw(UiDrawList& out, float scale) const {
    const Font* font = FontOf(*this);
    RectTransform* rt = rectTransform();
    Color c = drawColor();
    if (!font || !rt || text.empty() || c.a <= 0.0f) return;
    Rect r = rt->canvasRect();
    float px = fontSize * scale;  // pixel size
    float k = font->ScaleFor(px);
    float lineHeight = (font->ascent() - font->descent() + font->lineGap()) * k;
    std::vector<std::string> lines = Lines(*font, text, fontSize, r.width, wrap);
    float blockHeight = lineHeight * float(lines.size());
    int col = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
    float top = r.yMax() * scale;
    float rectH = r.height * scale;
    // Y grows upward, so lowering the block subtracts. With a rectangle 100 pixels high and a
    // block of 40, middle drops the top by 30 and lower by 60; a block of 140 in the middle rises
    // 20 above the rectangle instead.
    if (row == 1) top -= (rectH - blockHeight) * 0.5f;
    if (row == 2) top -= rectH - blockHeight;
    // These numbers match the atlas slots that UiSystem::BuildOverlay fills.
    int atlas = bold ? 1 : 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        const std::string& line = lines[li];
        float w = font->MeasureWidth(line, px);
        float x = r.x * scale;
        if (col == 1) x += (r.width * scale - w) * 0.5f;
        if (col == 2) x += r.width * scale - w;
        float baseline = top - float(li) * lineHeight - font->ascent() * k;
        uint32_t prev = 0;
        // There is no increment here because NextCodepoint moves `i` past the bytes it reads.
        for (size_t i = 0; i < line.size();) {
            uint32_t cp = NextCodepoint(line, i);
            const Font::Glyph* g = font->Find(cp);
            if (!g) g = font->Find('?');
            if (!g) continue;
            if (prev) x += font->Kerning(prev, cp) * k;
            prev = cp;
            // Glyphs without ink, such as a space, add no quad but still advance the pen below.
            if (g->size.x > 0 && g->size.y > 0) {
                float x0 = x + g->offset.x * k;
                // Glyph offsets run downward from the baseline, so they are subtracted. The quad's
                // lower corner is paired with uvMax.y, since v grows downward in the atlas while y
                // grows upward on screen.
                float yTop = baseline - g->offset.y * k;
                float yBottom = yTop - g->size.y * k;
                out.AddGlyph({x0, yBottom}, {x0 + g->size.x * k, yTop}, {g->uvMin.x, g->uvMax.y},
                             {g->uvMax.x, g->uvMin.y}, c, atlas);
            }
            x += g->advance * k;
        }
    }
}

}  // namespace rh
