/*
 * Checks a player name and maps what is wrong with it to a text key. A name is first decoded as
 * UTF-8, then tested for control characters, then for length, and the first failure is reported.
 * The final check adds only the blank test, so both checks agree on everything else.
 */
#include "game/screens/popups/PlayerName.h"

#include <cstdint>

namespace {

// Walks `text` as UTF-8: false at the first malformed, overlong or surrogate sequence; `control` is set when
// a C0/C1 control character, DEL or a line/paragraph separator is met.
bool wellFormed(const std::string& text, bool& control) {
    control = false;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t point;
        if (c < 0x80) {
            extra = 0;
            point = c;
        } else if ((c & 0xE0) == 0xC0) {
            // The lead byte tells how many continuation bytes follow and holds the top bits of the
            // code point.
            extra = 1;
            point = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            point = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            point = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is malformed; this also keeps the loop below
        // from reading past the end.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // The smallest value for each length rejects overlong forms: C0 80 decodes to 0, below the
        // 0x80 that two bytes must reach.
        if (point < smallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        // Only noted, not returned, so a malformed sequence later in the text still wins. E2 80
        // A8, for example, decodes to 0x2028, the line separator.
        if (point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029) control = true;
        i += extra + 1;
    }
    return true;
}

}  // namespace

size_t PlayerName::codePoints(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

std::string PlayerName::trimmed(const std::string& name) {
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}

PlayerName::Problem PlayerName::checkTyped(const std::string& name) {
    bool control = false;
    if (!wellFormed(name, control)) return Problem::InvalidText;
    if (control) return Problem::ControlCharacter;
    // Both limits are needed: sixteen three-byte characters fill exactly 48 bytes and pass, while
    // thirteen four-byte ones take 52 bytes and fail despite being under 16 characters.
    if (name.size() > kMaxBytes || codePoints(name) > kMaxCodePoints) return Problem::TooLong;
    return Problem::None;
}

PlayerName::Problem PlayerName::checkFinal(const std::string& name) {
    const Problem typed = checkTyped(name);
    if (typed != Problem::None) return typed;
    return trimmed(name).empty() ? Problem::Blank : Problem::None;
}

// A control character and malformed text share one message.
const char* PlayerName::messageKey(Problem problem) {
    switch (problem) {
        case Problem::Blank:
            return "ZRK,popup,name_blank";
        case Problem::TooLong:
            return "ZRK,popup,name_long";
        case Problem::ControlCharacter:
        case Problem::InvalidText:
            return "ZRK,popup,name_bad";
        case Problem::None:
            break;
    }
    return "";
}
