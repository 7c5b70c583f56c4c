/*
 * Turns a text command into an RGBA image. rasterize fetches a cached font, sizes the image from
 * the box and marginFor, works out where each line starts, then draws the layers from back to
 * front: glow, outline, fill. Each layer is rendered line by line by SDL_ttf and blended in by
 * composite; the glow is also softened by blurAlpha. Fonts are shared between calls, so a layer's
 * outline setting has to be undone before the font is measured again.
 */
#include "engine/render/TextRasterizer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"

namespace engine {

namespace {

constexpr float kGlowPointsPerFontPoint = 0.12f;  // glow reach relative to the font size

// Puts `surface` (any format SDL_ttf returns) over `image` at (x, y), straight alpha.
void composite(SDL_Surface* surface, RasterImage& image, int x, int y) {
    // In ARGB8888 a pixel read as a 32-bit number has alpha in its top byte on any byte order,
    // which the shifts below rely on.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return;
    SDL_LockSurface(argb);
    for (int row = 0; row < argb->h; ++row) {
        int ty = y + row;
        if (ty < 0 || ty >= image.height) continue;
        const auto* src =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + row * argb->pitch);
        for (int col = 0; col < argb->w; ++col) {
            int tx = x + col;
            if (tx < 0 || tx >= image.width) continue;
            uint32_t p = src[col];
            float sa = ((p >> 24) & 0xff) / 255.0f;
            // Skipping clear pixels also keeps oa above zero for the division below.
            if (sa <= 0.0f) continue;
            uint8_t* d = &image.rgba[(static_cast<size_t>(ty) * image.width + tx) * 4];
            float da = d[3] / 255.0f;
            // Source-over for straight alpha: the weighted colours are divided by the resulting
            // alpha. White at alpha 128 over opaque black gives oa 1 and a channel value of 128.
            float oa = sa + da * (1.0f - sa);
            const float s[3] = {float((p >> 16) & 0xff), float((p >> 8) & 0xff), float(p & 0xff)};
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>(std::lround((s[c] * sa + d[c] * da * (1.0f - sa)) / oa));
            d[3] = static_cast<uint8_t>(std::lround(oa * 255.0f));
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
}

// Two box-blur passes over the alpha channel in each direction: a soft halo out of a hard shape.
void blurAlpha(RasterImage& image, int radius) {
    if (radius < 1) return;
    const int w = image.width, h = image.height;
    std::vector<float> a(static_cast<size_t>(w) * h), tmp(a.size());
    for (size_t i = 0; i < a.size(); ++i) a[i] = image.rgba[i * 4 + 3];
    auto pass = [&](bool horizontal) {
        int length = horizontal ? w : h, lines = horizontal ? h : w;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> float& {
                return horizontal ? a[static_cast<size_t>(line) * w + i]
                                  : a[static_cast<size_t>(i) * w + line];
            };
            auto out = [&](int i) -> float& {
                return horizontal ? tmp[static_cast<size_t>(line) * w + i]
                                  : tmp[static_cast<size_t>(i) * w + line];
            };
            // A sliding window: the sum is built once per line and then loses one pixel and gains
            // one per step, so the cost doesn't grow with the radius. Pixels outside the image
            // count as 0 while the divisor stays 2 * radius + 1, so radius 1 turns a line of 0,
            // 255, 0 into 85, 85, 85.
            float sum = 0;
            for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? at(i) : 0.0f;
            for (int i = 0; i < length; ++i) {
                out(i) = sum / (2 * radius + 1);
                int leaving = i - radius, entering = i + radius + 1;
                if (leaving >= 0) sum -= at(leaving);
                if (entering < length) sum += at(entering);
            }
        }
        a.swap(tmp);
    };
    for (int k = 0; k < 2; ++k) {
        pass(true);
        pass(false);
    }
    for (size_t i = 0; i < a.size(); ++i)
        image.rgba[i * 4 + 3] = static_cast<uint8_t>(std::min(255.0f, a[i]));
}

SDL_Color toSdl(const Color4B& c) {
    return SDL_Color{c.r, c.g, c.b, c.a};
}

}  // namespace

TextRasterizer::TextRasterizer() {
    // The library stays initialised for the whole process: the text widgets' metrics keep fonts of their own
    // open through it, so it is never shut down here.
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log("text: SDL_ttf cannot start: %s", TTF_GetError());
        return;
    }
    // Also reached when other code started SDL_ttf first. While it is false, font yields null and
    // rasterize returns false.
    _initialized = true;
}

TextRasterizer::~TextRasterizer() {
    for (auto& [key, f] : _fonts)
        if (f) TTF_CloseFont(f);
}

// A failed open is stored as null as well, so it is tried and logged only once per path and size.
TTF_Font* TextRasterizer::font(const std::string& path, int pixelSize) {
    auto key = std::make_pair(path, pixelSize);
    auto it = _fonts.find(key);
    if (it != _fonts.end()) return it->second;
    TTF_Font* opened = _initialized ? TTF_OpenFont(path.c_str(), pixelSize) : nullptr;
    if (!opened) log("text: cannot open font %s: %s", path.c_str(), TTF_GetError());
    _fonts.emplace(key, opened);
    return opened;
}

// The glow reach counts twice because the glow layer is widened by it and then blurred. Font size
// 20 with outline 2 and glow gives 2 + 2.4 * 2 + 1 = 7.8, rounded up to 8.
float TextRasterizer::marginFor(const TextCommand& command) {
    float margin = std::max(0.0f, command.outlineSize);
    if (command.glow) margin += std::max(1.0f, command.fontSize * kGlowPointsPerFontPoint) * 2.0f;
    return std::ceil(margin + 1.0f);
}

bool TextRasterizer::rasterize(const TextCommand& command, float pixelsPerPoint, RasterImage& image,
                               float& margin) {
    int pixelSize = std::max(1, static_cast<int>(std::lround(command.fontSize * pixelsPerPoint)));
    TTF_Font* f = font(command.fontPath, pixelSize);
    if (!f) return false;

    margin = marginFor(command);
    // A box 100 points wide with margin 3 at 2 pixels per point gives (100 + 6) * 2 = 212 pixels,
    // of which marginPx takes 6 on each side, leaving boxW at 200.
    image.width =
        std::max(1, static_cast<int>(std::ceil((command.boxSize.width + 2 * margin) * pixelsPerPoint)));
    image.height =
        std::max(1, static_cast<int>(std::ceil((command.boxSize.height + 2 * margin) * pixelsPerPoint)));
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);

    static const std::vector<std::string> kNoLines;
    const std::vector<std::string>& lines = command.lines ? *command.lines : kNoLines;
    const int marginPx = static_cast<int>(std::lround(margin * pixelsPerPoint));
    const int boxW = image.width - 2 * marginPx, boxH = image.height - 2 * marginPx;
    const int fontHeight = TTF_FontHeight(f);
    const int step = command.lineHeight > 0
                         ? static_cast<int>(std::lround(command.lineHeight * pixelsPerPoint))
                         : TTF_FontLineSkip(f);
    // The last line adds its font height, not a full step: three lines with step 20 and height 24
    // make 64. A block taller than the box gives a negative offset when centred or bottom-aligned,
    // and composite clips what leaves the image.
    const int blockH = lines.empty() ? 0 : step * static_cast<int>(lines.size() - 1) + fontHeight;
    int top = marginPx;
    if (command.vAlign == TextVAlign::Center) top += (boxH - blockH) / 2;
    if (command.vAlign == TextVAlign::Bottom) top += boxH - blockH;

    // Where each line starts, from its width at the plain (outline-free) size.
    std::vector<int> xs(lines.size(), marginPx);
    for (size_t i = 0; i < lines.size(); ++i) {
        int w = 0, h = 0;
        if (lines[i].empty() || TTF_SizeUTF8(f, lines[i].c_str(), &w, &h) != 0) continue;
        if (command.hAlign == TextHAlign::Center) xs[i] += (boxW - w) / 2;
        if (command.hAlign == TextHAlign::Right) xs[i] += boxW - w;
    }

    auto drawLayer = [&](const Color4B& color, int outlinePx) {
        TTF_SetFontOutline(f, outlinePx);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].empty()) continue;
            SDL_Surface* surface = TTF_RenderUTF8_Blended(f, lines[i].c_str(), toSdl(color));
            if (!surface) continue;
            // An outline enlarges the rendered surface by outlinePx on each side, so it is shifted
            // back to keep its glyphs under the fill's.
            composite(surface, image, xs[i] - outlinePx, top + static_cast<int>(i) * step - outlinePx);
            SDL_FreeSurface(surface);
        }
        TTF_SetFontOutline(f, 0);
    };

    // The glow must come first, since the blur and the recolouring below touch every pixel in the
    // image.
    if (command.glow) {
        int glowPx = std::max(
            1, static_cast<int>(std::lround(command.fontSize * kGlowPointsPerFontPoint * pixelsPerPoint)));
        drawLayer(command.glowColor, glowPx);
        blurAlpha(image, glowPx);
        for (size_t i = 0; i < image.rgba.size();
             i += 4) {  // the blur leaves colour behind only where alpha was
            image.rgba[i] = command.glowColor.r;
            image.rgba[i + 1] = command.glowColor.g;
            image.rgba[i + 2] = command.glowColor.b;
            image.rgba[i + 3] = static_cast<uint8_t>(image.rgba[i + 3] * command.glowColor.a / 255);
        }
    }
    int outlinePx = static_cast<int>(std::lround(command.outlineSize * pixelsPerPoint));
    if (outlinePx > 0) drawLayer(command.outlineColor, outlinePx);
    drawLayer(Color4B(command.color.r, command.color.g, command.color.b, 255), 0);
    return true;
}

}  // namespace engine
