#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace rh {

// The UI font: TrueType rasterised by stb_truetype into an alpha atlas, at a fixed pixel
// size per face and scaled when drawn (big enough that 1080p labels stay crisp). Holds the
// printable ASCII and Latin-1 range.
class Font {
public:
    struct Glyph {
        Vector2 uvMin{0.0f}, uvMax{0.0f};
        Vector2 offset{0.0f};  // from the pen on the baseline to the quad's top-left, pixels
        Vector2 size{0.0f};    // quad size, pixels
        float advance = 0.0f;
    };

    // Loads `file`; false (with `error`) when it is missing or not a font.
    bool Load(const std::string& file, float pixelHeight, std::string& error);
    bool loaded() const { return !atlas_.empty(); }

    // Scale for a font size; glyph metrics are at the atlas's pixel height.
    float ScaleFor(float size) const { return size / pixelHeight_; }
    const Glyph* Find(uint32_t codepoint) const;
    float ascent() const { return ascent_; }
    float descent() const { return descent_; }
    float lineGap() const { return lineGap_; }
    float pixelHeight() const { return pixelHeight_; }
    float Kerning(uint32_t a, uint32_t b) const;
    float MeasureWidth(const std::string& utf8, float size) const;

    int atlasWidth() const { return atlasW_; }
    int atlasHeight() const { return atlasH_; }
    const std::vector<uint8_t>& atlas() const { return atlas_; }

    // Where Debian puts DejaVu (fonts-dejavu-core).
    static std::string DefaultPath(bool bold);

private:
    std::vector<uint8_t> ttf_;
    std::vector<uint8_t> atlas_;
    std::vector<Glyph> glyphs_;  // code points 32..255
    int atlasW_ = 0, atlasH_ = 0;
    float pixelHeight_ = 0.0f;
    float ascent_ = 0.0f, descent_ = 0.0f, lineGap_ = 0.0f;
    float kernScale_ = 0.0f;
    std::vector<uint8_t> info_;  // stbtt_fontinfo, kept opaque
};

// Decodes one UTF-8 code point at `i`, advancing it; bad bytes read as '?'.
uint32_t NextCodepoint(const std::string& s, size_t& i);

}  // namespace rh
