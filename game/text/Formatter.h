#pragma once

#include <string>
#include <vector>

#include "game/text/TextValue.h"

namespace engine {
class Dictionary;
}

// Fills printf-like conversions of a format string with values taken in order, by position
// or by name, padded and aligned, with date conversions that read a date record (a dictionary with the
// string entries "date", "fullYear", "month" (0-based), "hours", "minutes", "seconds"). All static; main
// thread only (the static members are set once).
//
// Choices of this implementation where the format leaves them open:
// - "I" writes hours 0 and 12 as 12 and 13..23 as 1..11 (an empty entry stays empty); "c" writes
//   "YYYY-MM-DD HH:MM:SS" from the record (unreadable entries count 0).
// - A bracketed condition "[!name<op>operand?then:else]" reads the dictionary entry as a string; see
// execLexp.
// - "f" writes at most 99 decimals, so a conversion cannot ask for an unbounded string.
class Formatter {
public:
    // One replacement found in a format string.
    struct SubUnit {
        int start;
        int end;
        std::string source;
        std::string replacement;
    };

    // One conversion, ECMAScript grammar. Matched by TextPatterns::findConversion.
    static const char* const MAIN_REGEXP;
    // A conditional expression inside "[...]" of a conversion. Matched by TextPatterns::matchCondition.
    static const char* const LEXP_REGEXP;
    static const char* const STRING_FORMATTER;
    static const char* const FLOAT_FORMATER;
    static const char* const INTEGER_FORMATER;
    static const char* const OCTAL_FORMATER;
    static const char* const HEXA_FORMATER;
    static const char* const NEW_LINE_SIGN;
    static const char* const PERCENT_SIGN;
    static const char* const DATE_DAY_FORMATTER;
    static const char* const DATE_FULLYEAR_FORMATTER;
    static const char* const DATE_YEAR_FORMATTER;
    static const char* const DATE_MONTH_FORMATTER;
    static const char* const DATE_HOUR24_FORMATTER;
    static const char* const DATE_HOUR_FORMATTER;
    static const char* const DATE_HOUR_AMPM_FORMATTER;
    static const char* const DATE_MINUTES_FORMATTER;
    static const char* const DATE_SECONDS_FORMATTER;
    static const char* const DATE_TOLOCALE_FORMATTER;
    static const char* const DEFAULT_PADDING_CHAR;
    // The empty dictionary `format` passes on (borrowed, lives for the process).
    static engine::Dictionary* EMPTY_DICT();

    // `_format` with the empty dictionary.
    static std::string format(const std::string& format, const std::vector<TextValue>& values);
    // `_format` with `dictionary` (borrowed; may be null, read as empty) for named values and conditions.
    static std::string formatd(engine::Dictionary* dictionary, const std::string& format,
                               const std::vector<TextValue>& values);
    // The formatted string.
    static std::string _format(engine::Dictionary* dictionary, const std::string& format,
                               const std::vector<TextValue>& values);
    // `format` with the range of every unit replaced by its replacement (units in ascending order).
    static std::string buildString(const std::string& format, const std::vector<SubUnit>& units);
    // `text` padded to `width` with `padding` (empty: a space) on the right for alignment "l", else left.
    static std::string padString(const std::string& text, int width, const std::string& padding,
                                 const std::string& alignment);
    // The text a bracketed condition selects; the text itself when it is not a condition. Without a
    // comparison the condition holds when the entry is present and not "", "0" or "false"; "=" and "=="
    // compare strings for equality, "<>" for difference, "<", "<=", ">", ">=" compare numbers; other sign
    // pairs never hold; a missing operand or entry reads "". "!" inverts. No else-text gives "".
    static TextValue execLexp(const std::string& text, engine::Dictionary* dictionary);
};
