/*
 * Measures and wraps text using a cache of opened fonts. Requests go through `openFont`, which
 * rounds the size, looks up the pair of file and points, and opens the font on a miss. A failed
 * open is cached too, with a null handle and estimated metrics, and `lineWidth` then estimates as
 * well. `breakLines` builds on `lineWidth`, so wrapping works in both cases.
 */
#include "engine/ui/TextMetrics.h"

#include <SDL_ttf.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace engine::ui {

namespace {

// A null `font` marks an entry with estimated metrics. Copying the struct copies the bare handle,
// which is closed only by `purge`.
struct OpenFont {
    TTF_Font* font = nullptr;
    TextMetrics::Font metrics;
};

// Never destroyed: text may still be measured while other statics are torn down at exit.
std::map<std::pair<std::string, int>, OpenFont>& fonts() {
    static auto* open = new std::map<std::pair<std::string, int>, OpenFont>();
    return *open;
}

// The result of the first attempt is kept for the whole run, including a failure.
bool ttfReady() {
    static bool ready = TTF_WasInit() || TTF_Init() == 0;
    return ready;
}

// Sizes are whole points for SDL_ttf; at least one.
int pointSize(float size) {
    // Written as a negation so that NaN also yields 1. Sizes are capped before rounding, which
    // keeps `lround` in range; 12.5 becomes 13.
    if (!(size >= 1.0f)) return 1;
    return size > 4096.0f ? 4096 : static_cast<int>(std::lround(size));
}

const OpenFont& openFont(const std::string& file, float size) {
    int points = pointSize(size);
    auto key = std::make_pair(file, points);
    auto found = fonts().find(key);
    // Map entries do not move when others are added, so the returned reference holds until
    // `purge`. Sizes 23.6 and 24.2 share the entry for 24.
    if (found != fonts().end()) return found->second;
    OpenFont entry;
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (!path.empty() && ttfReady()) entry.font = TTF_OpenFont(path.c_str(), points);
    if (entry.font) {
        entry.metrics = {path, static_cast<float>(TTF_FontLineSkip(entry.font)),
                         static_cast<float>(TTF_FontAscent(entry.font))};
    } else {
        static std::set<std::string> reported;
        // Keyed by file alone, so a font that fails at several sizes is logged once.
        if (reported.insert(file).second)
            log("font %s: %s; text sizes are estimated", file.c_str(),
                path.empty() ? "file not found" : "not a font SDL_ttf can open");
        // For 20 points this gives a line height of 23.4 and an ascent of 18.6.
        entry.metrics = {"", points * 1.17f, points * 0.93f};
    }
    return fonts().emplace(key, entry).first->second;
}

// Number of UTF-8 code points (malformed bytes count one each).
size_t codePoints(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

TextMetrics::Font TextMetrics::font(const std::string& file, float size) {
    return openFont(file, size).metrics;
}

float TextMetrics::lineWidth(const std::string& file, float size, const std::string& line) {
    if (line.empty()) return 0.0f;
    const OpenFont& f = openFont(file, size);
    // The estimate is 0.6 of the point size per code point: five characters at 20 points measure
    // 60.
    if (!f.font) return codePoints(line) * pointSize(size) * 0.6f;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f.font, line.c_str(), &w, &h) != 0) return codePoints(line) * pointSize(size) * 0.6f;
    return static_cast<float>(w);
}

std::vector<std::string> TextMetrics::breakLines(const std::string& file, float size, const std::string& text,
                                                 float maxWidth) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Runs at least once, so empty text yields one empty line, and "a\n" yields "a" and an empty
    // line.
    while (true) {
        size_t end = text.find('\n', start);
        std::string paragraph =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (maxWidth <= 0.0f || lineWidth(file, size, paragraph) <= maxWidth) {
            lines.push_back(paragraph);
        } else {
            // Greedy wrapping at spaces; the spaces at a break are dropped.
            std::string line;
            size_t pos = 0;
            // Suppose each character is 6 wide and the limit is 30. "aa bb cc" first grows to "aa
            // bb", exactly 30 and accepted; adding "cc" would make 48, so "aa bb" is stored and
            // "cc" starts the next line, stored after the loop.
            while (pos <= paragraph.size()) {
                size_t space = paragraph.find(' ', pos);
                std::string word =
                    paragraph.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
                std::string candidate = line.empty() ? word : line + " " + word;
                // The test for an empty line lets an overlong word stand alone instead of storing
                // an empty line before it.
                if (!line.empty() && lineWidth(file, size, candidate) > maxWidth) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = candidate;
                }
                if (space == std::string::npos) break;
                pos = space + 1;
            }
            lines.push_back(line);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Invalidates references obtained from `openFont`; `font` hands out copies, which stay usable.
// Later requests open the fonts again.
void TextMetrics::purge() {
    for (auto& entry : fonts())
        if (entry.second.font) TTF_CloseFont(entry.second.font);
    fonts().clear();
}

}  // namespace engine::ui
