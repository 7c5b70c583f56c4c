#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {
class Node;
struct Vec2;
}

// Static helpers shared by the whole game. Every operation runs on the main thread.
class Utils {
public:
    // A pair of floats used as the body of notifications that carry a point or a force.
    class V2 : public engine::Ref {
    public:
        // A new pair, autoreleased.
        static V2* create(float x, float y);

        float x;
        float y;

    private:
        V2(float x, float y) : x(x), y(y) {}
    };

    // Decimal text, "-" for negatives.
    static std::string intToStr(int value);
    // The integer at the start of `text` (leading white space skipped), clamped to the int range; -1 when
    // none.
    static int strToInt(const std::string& text);
    // General notation with at most six significant digits (2.5, 3, 1e+07, 0.0001).
    static std::string floatToStr(float value);
    // The floating-point number at the start of `text`; -1 when none.
    static float strToFloat(const std::string& text);
    // "1" or "0".
    static std::string boolToStr(bool value);
    // True for exactly "true".
    static bool strToBool(const std::string& text);
    // `x` rounded half away from zero at `digits` decimals (digits <= 0 rounds to an integer).
    static float round(float x, int digits);
    // Appends to `out` the stretches of `text` between occurrences of `separator`; a final separator gives no
    // empty piece after it and the empty text gives none. `out` is not cleared.
    static void split(const std::string& text, char separator, std::vector<std::string>& out);
    // `count` random characters from the digits and the ASCII letters, drawn with lrand48().
    static std::string getRandStr(int count);
    // Writes `format` to `out` with "%d" replaced by the next int argument, "%f" by the next double (as
    // floatToStr) and "%t" by the next double truncated to whole seconds (as intToTime); any other "%x"
    // stays.
    static void strFormat(const std::string& format, va_list args, std::string& out);
    // The same substitution with the arguments given directly; returns the result.
    static std::string strFormat(const char* format, ...);
    // Clock form of a number of seconds: "1 1" (days, hours), "1:1" (hours, minutes), "1:15" (minutes,
    // seconds).
    static std::string intToTime(int seconds);
    // Stopwatch form of a number of milliseconds: "1:15.123", "05.007".
    static std::string intToTimeMs(int milliseconds);

    // A length in centimetres with the localized unit words of the text table; empty for 0 or less.
    static std::string intToDistance(int centimetres);

    // Fits `node` to the visible screen (size and origin) and runs the widget layout pass on it.
    static void doLayout(engine::Node* node);
    // The first node named `name` anywhere under `root` (the "//" search of the layouts), or null; borrowed.
    static engine::Node* findNode(engine::Node* root, const std::string& name);

    // Base64 of the XXTEA-protected bytes of `text` under the shared key; empty text gives empty text.
    static std::string xxTeaEncrypt(const std::string& text);
    // Reverses xxTeaEncrypt up to the first zero byte; empty when `text` is not a valid protected block.
    static std::string xxTeaDecrypt(const std::string& text);
    // One zlib stream of `text` at compression `level`; empty when the compressor fails.
    static std::string compress_string(const std::string& text, int level);
    // Inflates one zlib stream of `length` bytes at `bytes`; what was produced before an error, capped in
    // size.
    static std::string decompress_string(const char* bytes, size_t length);
};
