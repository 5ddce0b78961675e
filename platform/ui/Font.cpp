/*
 * Turns a TrueType file into one alpha atlas with a table of glyph quads, then answers lookups and
 * text measurements from it. Load must succeed first: it sets the metrics, the atlas and the
 * glyphs, and loaded() goes by the atlas being non-empty. Metrics are kept in pixels at the load
 * height, and ScaleFor converts to a requested font size. MeasureWidth walks a string through
 * NextCodepoint, the decoder that text editing uses too.
 */
#include "platform/ui/Font.h"

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <string>

#include "platform/core/DataLimits.h"

namespace rh {

namespace {
constexpr uint32_t kFirst = 32;
constexpr uint32_t kCount = 224;  // 32..255
}  // namespace

std::string Font::DefaultPath(bool bold) {
    return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

bool Font::Load(const std::string& file, float pixelHeight, std::string& error) {
    std::string bytes, why;
    if (!DataLimits::ReadFile(file, bytes, why, DataLimits::kMaxMediaBytes)) {
        error = "font " + file + " " + why + " (install fonts-dejavu-core)";
        return false;
    }
    ttf_.assign(bytes.begin(), bytes.end());
    // The stb_truetype struct lives in a byte buffer, so the header need not include the library.
    // It keeps a pointer into ttf_'s data, so ttf_ must stay unchanged while info_ is in use.
    info_.assign(sizeof(stbtt_fontinfo), 0);
    auto* info = reinterpret_cast<stbtt_fontinfo*>(info_.data());
    int offset = stbtt_GetFontOffsetForIndex(ttf_.data(), 0);
    if (offset < 0 || !stbtt_InitFont(info, ttf_.data(), offset)) {
        error = "font " + file + " is not a TrueType font";
        ttf_.clear();
        return false;
    }
    pixelHeight_ = pixelHeight;
    float scale = stbtt_ScaleForPixelHeight(info, pixelHeight);
    kernScale_ = scale;
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(info, &asc, &desc, &gap);
    ascent_ = float(asc) * scale;
    descent_ = float(desc) * scale;
    lineGap_ = float(gap) * scale;

    std::vector<stbtt_packedchar> packed(kCount);
    // Tries 512, 1024, 2048 and 4096 in turn until the whole range fits, so a small face takes a
    // small texture. Each attempt starts from a cleared atlas.
    for (int size = 512; size <= 4096; size *= 2) {
        atlasW_ = atlasH_ = size;
        atlas_.assign(size_t(size) * size, 0);
        stbtt_pack_context pc;
        if (!stbtt_PackBegin(&pc, atlas_.data(), size, size, 0, 1, nullptr)) break;
        int ok = stbtt_PackFontRange(&pc, ttf_.data(), 0, pixelHeight, int(kFirst), int(kCount),
                                     packed.data());
        stbtt_PackEnd(&pc);
        if (!ok) continue;
        glyphs_.resize(kCount);
        for (uint32_t i = 0; i < kCount; ++i) {
            const stbtt_packedchar& p = packed[i];
            Glyph& g = glyphs_[i];
            g.uvMin = {float(p.x0) / size, float(p.y0) / size};
            g.uvMax = {float(p.x1) / size, float(p.y1) / size};
            g.offset = {p.xoff, p.yoff};
            g.size = {p.xoff2 - p.xoff, p.yoff2 - p.yoff};
            g.advance = p.xadvance;
        }
        return true;
    }
    // An empty atlas keeps loaded() false.
    atlas_.clear();
    error = "font " + file + " does not fit an atlas";
    return false;
}

const Font::Glyph* Font::Find(uint32_t cp) const {
    if (cp < kFirst || cp >= kFirst + kCount || glyphs_.empty()) return nullptr;
    return &glyphs_[cp - kFirst];
}

float Font::Kerning(uint32_t a, uint32_t b) const {
    if (info_.empty() || ttf_.empty()) return 0.0f;
    auto* info = reinterpret_cast<const stbtt_fontinfo*>(info_.data());
    return float(stbtt_GetCodepointKernAdvance(info, int(a), int(b))) * kernScale_;
}

float Font::MeasureWidth(const std::string& utf8, float size) const {
    if (!loaded()) return 0.0f;
    float w = 0.0f;
    uint32_t prev = 0;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = NextCodepoint(utf8, i);
        const Glyph* g = Find(cp);
        if (!g) g = Find('?');
        // Kerning and advances are both in atlas pixels, so one scale at the end is enough: at a
        // load height of 64, size 32 halves the sum.
        if (prev) w += Kerning(prev, cp);
        w += g ? g->advance : 0.0f;
        prev = cp;
    }
    return w * ScaleFor(size);
}

uint32_t NextCodepoint(const std::string& s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    int extra = c < 0x80           ? 0
                : (c >> 5) == 0x6  ? 1
                : (c >> 4) == 0xE  ? 2
                : (c >> 3) == 0x1E ? 3
                                   : -1;
    if (extra < 0) {
        ++i;
        return '?';
    }
    // The lead byte keeps only its payload bits: 0xC3 0xA9 gives 0x03 here, then 0x03 << 6 | 0x29
    // = 0xE9.
    uint32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
            // Skips just the lead byte, so the bytes after a broken sequence are decoded afresh
            // and the caller's loop still advances.
            ++i;
            return '?';
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += 1 + extra;
    return cp;
}

}  // namespace rh
