#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/RenderCommands.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

// Straight-alpha RGBA pixels, rows from the top.
struct RasterImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Draws text blocks into images with SDL2_ttf: the lines of a `TextCommand` aligned in its box, with the
// outline, glow and colours it asks for. Fonts are opened once per file and pixel size. Main thread only.
class TextRasterizer {
public:
    TextRasterizer();
    ~TextRasterizer();
    TextRasterizer(const TextRasterizer&) = delete;
    TextRasterizer& operator=(const TextRasterizer&) = delete;

    // Rasterises `command` at `pixelsPerPoint`. The image covers the box grown by `margin` points on every
    // side (room for outline and glow). The fill is drawn opaque: the block's opacity (`color.a`) is left to
    // whoever draws the image, so a fade does not rasterise again. False (logged once per font) when the
    // font cannot be opened.
    bool rasterize(const TextCommand& command, float pixelsPerPoint, RasterImage& image, float& margin);

    // How far outline and glow reach beyond the glyphs, in points.
    static float marginFor(const TextCommand& command);

private:
    TTF_Font* font(const std::string& path, int pixelSize);

    std::map<std::pair<std::string, int>, TTF_Font*> _fonts;
    bool _initialized = false;
};

}  // namespace engine
