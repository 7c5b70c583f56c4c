#pragma once

#include <string>
#include <vector>

namespace engine::ui {

// Real font metrics through SDL2_ttf (no video subsystem needed): line height, line widths, and word
// wrapping to a width. Fonts are opened once per (file, size) and kept. Main thread only.
class TextMetrics {
public:
    // Metrics of one font at one size, in points.
    struct Font {
        std::string path;      // the resolved file ("" when the font could not be opened)
        float lineHeight = 0;  // distance between baselines
        float ascent = 0;
    };

    // The font `file` (found through the search paths) at `size` points. A font that cannot be opened is
    // logged once; its metrics are then estimated from the size so that layouts still work.
    static Font font(const std::string& file, float size);
    // The width of one line of UTF-8 text in points.
    static float lineWidth(const std::string& file, float size, const std::string& line);
    // Breaks `text` into lines: at every '\n', and, with `maxWidth` > 0, before a word that would make the
    // line wider than `maxWidth`. A word wider than `maxWidth` stays whole on its own line.
    static std::vector<std::string> breakLines(const std::string& file, float size, const std::string& text,
                                               float maxWidth);
    // Closes every open font.
    static void purge();
};

}  // namespace engine::ui
