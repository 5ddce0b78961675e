#pragma once
#include <cstdint>
#include <vector>

#include "platform/core/Math.h"

namespace rh {

// A 2D quad list drawn over the 3D view: rounded rectangles and glyphs from one alpha atlas.
// Positions are pixels with a lower-left origin.
class UiDrawList {
public:
    struct Quad {
        Vector2 min, max;      // pixels
        Vector2 uvMin, uvMax;  // atlas coordinates, when textured
        Color color;
        float cornerRadius = 0;  // pixels
        bool textured = false;   // a glyph: alpha from the atlas
    };
    struct Atlas {
        const std::vector<uint8_t>* pixels = nullptr;  // alpha, width * height
        int width = 0, height = 0;
    };

    void AddRect(Vector2 min, Vector2 max, const Color& c, float cornerRadius = 0.0f) {
        quads_.push_back({min, max, {}, {}, c, cornerRadius, false});
    }
    void AddGlyph(Vector2 min, Vector2 max, Vector2 uvMin, Vector2 uvMax, const Color& c,
                  int atlas) {
        quads_.push_back({min, max, uvMin, uvMax, c, 0.0f, true});
        atlasOf_.push_back({quads_.size() - 1, atlas});
    }
    // Atlases by index (0 regular face, 1 bold); the pixels must outlive the frame.
    void SetAtlas(int index, Atlas a) {
        if (index >= static_cast<int>(atlases_.size())) atlases_.resize(index + 1);
        atlases_[index] = a;
    }
    int AtlasOf(size_t quad) const;

    const std::vector<Quad>& quads() const { return quads_; }
    const std::vector<Atlas>& atlases() const { return atlases_; }
    void Clear() {
        quads_.clear();
        atlasOf_.clear();
    }

private:
    std::vector<Quad> quads_;
    std::vector<std::pair<size_t, int>> atlasOf_;
    std::vector<Atlas> atlases_;
};

// Something drawn over the scene after the 3D pass (the UI).
class RenderOverlay {
public:
    virtual ~RenderOverlay() = default;
    virtual void BuildOverlay(UiDrawList& out, int width, int height) = 0;
};

}  // namespace rh
