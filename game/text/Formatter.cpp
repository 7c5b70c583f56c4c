/*
 * Expands printf-like conversions in a text. _format walks the text once: TextPatterns finds the
 * next conversion, a value is picked by name, condition, position or order, convert turns it into
 * text, and the result is padded and appended after the literal text before it. Date letters read
 * a dictionary held by the value, the others its string. Calls share nothing but constants and the
 * empty dictionary, and a missing value is converted as an empty one instead of stopping the work.
 */
#include "game/text/Formatter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "engine/base/Values.h"
#include "game/text/TextPatterns.h"
#include "game/util/Utils.h"

// TextPatterns follows this grammar by hand, so a change here needs the same change there. A
// leading zero belongs to the width and is no fill: "%02d" with 7 gives a space and 7, while
// "%2:0d" gives "07".
const char* const Formatter::MAIN_REGEXP =
    "%(\\(([a-zA-Z]+[_\\w]*)\\))?(\\[(!?[a-zA-Z]+[_\\w]*[^\\]]+)\\])?((\\d{1,2})\\$)?((\\d{1,2})([lLrR])?(\\:"
    "(.))?)?"
    "(\\.(\\d+))?([a-zA-Z%])";
// In "hp>=10?ok:low" the name is hp, the comparison >=, the operand 10, the then-text ok and the
// else-text low.
const char* const Formatter::LEXP_REGEXP =
    "(!)?([a-zA-Z]+[_\\w]*)([<>=]{1,2})?([\\w\\.]+)?(\\?([^:]+))(:(.+))?";
// convert spells these letters as character literals in its switch, so a letter changed here has
// to be changed there as well.
const char* const Formatter::STRING_FORMATTER = "s";
const char* const Formatter::FLOAT_FORMATER = "f";
const char* const Formatter::INTEGER_FORMATER = "d";
const char* const Formatter::OCTAL_FORMATER = "o";
const char* const Formatter::HEXA_FORMATER = "x";
const char* const Formatter::NEW_LINE_SIGN = "n";
const char* const Formatter::PERCENT_SIGN = "%";
const char* const Formatter::DATE_DAY_FORMATTER = "D";
const char* const Formatter::DATE_FULLYEAR_FORMATTER = "Y";
const char* const Formatter::DATE_YEAR_FORMATTER = "y";
const char* const Formatter::DATE_MONTH_FORMATTER = "m";
const char* const Formatter::DATE_HOUR24_FORMATTER = "H";
const char* const Formatter::DATE_HOUR_FORMATTER = "I";
const char* const Formatter::DATE_HOUR_AMPM_FORMATTER = "p";
const char* const Formatter::DATE_MINUTES_FORMATTER = "M";
const char* const Formatter::DATE_SECONDS_FORMATTER = "S";
const char* const Formatter::DATE_TOLOCALE_FORMATTER = "c";
// _format pads with the first character and padString with the whole string, so the two agree only
// while this is one character long.
const char* const Formatter::DEFAULT_PADDING_CHAR = " ";

namespace {

// More decimals than this print only noise (a float has at most 149 significant decimals); the cap keeps a
// conversion such as "%.999999999f" from asking for gigabytes.
constexpr int kMaxPrecision = 99;

// The number written by a group of one or two digits.
int digitsAt(const std::string& format, const PatternGroup& group) {
    int value = 0;
    // Subtracting '0' relies on the pattern having let only digits into the group; "07" gives 7,
    // and two digits reach 99 at most.
    for (size_t i = 0; i < group.length; ++i) value = value * 10 + (format[group.offset + i] - '0');
    return value;
}

// Gives "" alike for a value that is no dictionary and for an entry that yields no string, so the
// date conversions need no checks of their own.
std::string entryOf(const TextValue& value, const char* key) {
    auto* record = dynamic_cast<engine::Dictionary*>(value.object());
    if (!record) return std::string();
    auto* entry = engine::String::of(record->objectForKey(key));
    return entry ? entry->getString() : std::string();
}

std::string printed(const char* format, unsigned value) {
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, format, value);
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

std::string fixed(float number, int precision) {
    // The cap has to come before the buffer is filled: 39 digits, the point, 99 decimals and a
    // sign make 140 characters, which fit its 147.
    if (precision > kMaxPrecision) precision = kMaxPrecision;
    std::string quick;
    if (shortFixedText(number, precision, quick)) return quick;
    // 39 integer digits of the widest float, the point, the decimals and the sign; to_chars writes the same
    // correctly rounded digits as printf's "%.*f".
    char buffer[48 + kMaxPrecision];
    // to_chars writes no terminating zero, so the string is built from the end pointer it returns.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(number),
                                       std::chars_format::fixed, precision);
    return std::string(buffer, written.ec == std::errc() ? written.ptr : buffer);
}

// "I": 0 and 12 are 12, 13 to 23 are 1 to 11; an empty entry stays empty.
std::string twelveHour(const std::string& hours) {
    if (hours.empty()) return hours;
    // The remainder keeps the sign of the dividend in C++, so -1 first gives -1, and adding 12
    // before the second remainder makes it 11. 15 gives 3.
    const int h = ((Utils::strToInt(hours) % 12) + 12) % 12;
    return Utils::intToStr(h == 0 ? 12 : h);
}

// "c": the date as year-month-day hours:minutes:seconds, numbers zero-padded; entries that do not read as
// numbers count as 0. No locale of the game needs another form.
std::string localeDate(const TextValue& value) {
    // Without this check, a value that is no record would come out as a date made up of defaults.
    if (!dynamic_cast<engine::Dictionary*>(value.object())) return std::string();
    auto number = [&](const char* key) {
        const int n = Utils::strToInt(entryOf(value, key));
        // Negative numbers are shown as 0 too, which keeps minus signs out of the date.
        return n < 0 ? 0 : n;
    };
    char buffer[96];
    const int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d",
                                     number("fullYear"), number("month") + 1, number("date"), number("hours"),
                                     number("minutes"), number("seconds"));
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

// Gives the text of one conversion before padding. Only "f" looks at the precision; the other
// letters ignore it.
std::string convert(char conversion, const TextValue& value, const ConversionMatch& m,
                    const std::string& format) {
    const std::string& t = value.str();
    switch (conversion) {
        case 'n':
            return "\n";
        case '%':
            return "%";
        case 's':
            return t;
        case 'f': {
            // Without a precision six decimals are written, as printf does; "%.2f" with 3.14159
            // gives 3.14.
            const int precision = m.precision.matched ? Utils::strToInt(m.precision.str(format)) : 6;
            return fixed(textToNumber(t), precision < 0 ? 0 : precision);
        }
        case 'd':
            return Utils::intToStr(textToInteger(t));
        case 'o':
            return "0" + printed("%o", static_cast<unsigned>(textToInteger(t)));
        case 'x':
            // The cast shows negative numbers in two's complement: -1 becomes 0xffffffff, and 255
            // becomes 0xff.
            return "0x" + printed("%x", static_cast<unsigned>(textToInteger(t)));
        case 'D':
            return entryOf(value, "date");
        case 'Y':
            return entryOf(value, "fullYear");
        case 'y': {
            const std::string year = entryOf(value, "fullYear");
            // "2024" gives "24"; the size check also keeps substr from throwing on an empty year.
            return year.size() > 2 ? year.substr(2, 2) : std::string();
        }
        case 'm':
            // The record counts months from 0, so "0" gives "1". Widening before the addition
            // keeps the largest int from overflowing.
            return std::to_string(static_cast<long long>(Utils::strToInt(entryOf(value, "month"))) + 1);
        case 'H':
            return entryOf(value, "hours");
        case 'I':
            return twelveHour(entryOf(value, "hours"));
        case 'p': {
            const std::string hours = entryOf(value, "hours");
            // Unlike "I", this keeps the hours in 24-hour form: "15" gives "15 p.m".
            return hours + (Utils::strToInt(hours) > 11 ? " p.m" : " a.m");
        }
        case 'M':
            return entryOf(value, "minutes");
        case 'S':
            return entryOf(value, "seconds");
        case 'c':
            return localeDate(value);
        // The pattern accepts every letter, so a conversion with an unknown one, such as "%q",
        // leaves no text of its own.
        default:
            return std::string();
    }
}

}  // namespace

engine::Dictionary* Formatter::EMPTY_DICT() {
    // Created on the first call and retained without a matching release, so the pointer stays
    // valid. All callers share this one dictionary, so nothing may be added to it.
    static engine::Dictionary* empty = [] {
        auto* dictionary = engine::Dictionary::create();
        dictionary->retain();
        return dictionary;
    }();
    return empty;
}

std::string Formatter::format(const std::string& format, const std::vector<TextValue>& values) {
    return _format(EMPTY_DICT(), format, values);
}

std::string Formatter::formatd(engine::Dictionary* dictionary, const std::string& format,
                               const std::vector<TextValue>& values) {
    return _format(dictionary, format, values);
}

std::string Formatter::_format(engine::Dictionary* dictionary, const std::string& format,
                               const std::vector<TextValue>& values) {
    if (format.empty()) return std::string();
    // The text is built as the conversions are found (as buildString would from their units).
    std::string result;
    bool converted = false;
    // Everything before this offset is already in the result. For "HP %d/%d" with 5 and 9, the
    // first match spans 3 to 5 and appends "HP " and "5"; the second spans 6 to 8 and appends "/"
    // and "9".
    size_t copied = 0;
    size_t sequential = 0;
    size_t from = 0;
    ConversionMatch m;
    const TextValue none;
    while (TextPatterns::findConversion(format, from, m)) {
        // The search goes on in the format, not in the result, so a percent sign inside a replaced
        // value is never read as a conversion.
        from = m.end;
        // value may point at this object, so it has to live until convert has run.
        TextValue named;
        const TextValue* value = &none;
        if (m.name.matched) {
            if (dictionary) {
                named = TextValue::fromObject(dictionary->objectForKey(m.name.str(format)));
                value = &named;
            }
        } else if (m.condition.matched) {
            // The selected text becomes the value of the conversion letter: "%[hp>=10?ok:low]s"
            // prints ok when hp is 12.
            named = execLexp(m.condition.str(format), dictionary);
            value = &named;
        } else if (m.position.matched) {
            // Positions count from 0 and leave the running order alone: "%1$s %s" with a and b
            // gives "b a". An index past the end keeps the empty value.
            const int index = Utils::strToInt(m.position.str(format));
            if (index >= 0 && static_cast<size_t>(index) < values.size())
                value = &values[static_cast<size_t>(index)];
        } else if (sequential < values.size()) {
            value = &values[sequential++];
        }
        const std::string replacement = convert(format[m.conversion.offset], *value, m, format);
        if (!converted) result.reserve(format.size() + 16);
        converted = true;
        result.append(format, copied, m.start - copied);
        copied = m.end;
        const size_t width = m.width.matched ? static_cast<size_t>(digitsAt(format, m.width)) : 0;
        // The width is a minimum counted in bytes; longer text is never cut.
        if (width <= replacement.size()) {
            result += replacement;
            continue;
        }
        // Padded as padString pads: the fill (a space by default) repeated, the text right-aligned unless
        // the alignment is l or L.
        const bool left = m.alignment.matched && m.alignment.length == 1 &&
                          (format[m.alignment.offset] == 'l' || format[m.alignment.offset] == 'L');
        if (left) result += replacement;
        // "%5:0d" with 42 is 3 short and gives "00042"; "%5l:.s" with ab gives "ab...".
        const size_t count = width - replacement.size();
        if (m.padding.matched && m.padding.length > 0) {
            for (size_t i = 0; i < count; ++i) result.append(format, m.padding.offset, m.padding.length);
        } else {
            result.append(count, DEFAULT_PADDING_CHAR[0]);
        }
        if (!left) result += replacement;
    }
    if (!converted) return format;
    result.append(format, copied, std::string::npos);
    return result;
}

std::string Formatter::buildString(const std::string& format, const std::vector<SubUnit>& units) {
    if (units.empty()) return format;
    std::string result;
    result.reserve(format.size() + 16);
    size_t copied = 0;
    for (const SubUnit& unit : units) {
        const size_t start = static_cast<size_t>(unit.start);
        // Skips a unit that overlaps the one before or starts past the end. A negative start turns
        // into a huge number in the cast and is skipped as well.
        if (start < copied || start > format.size()) continue;
        result.append(format, copied, start - copied);
        result += unit.replacement;
        // An end beyond the text is cut back to its size, because the final append throws for an
        // offset past the end.
        copied =
            static_cast<size_t>(unit.end) < format.size() ? static_cast<size_t>(unit.end) : format.size();
    }
    result.append(format, copied, std::string::npos);
    return result;
}

std::string Formatter::padString(const std::string& text, int width, const std::string& padding,
                                 const std::string& alignment) {
    // Compared as int so that a negative width returns the text as it is; as unsigned it would
    // count as enormous.
    if (width <= static_cast<int>(text.size())) return text;
    const std::string& fill = padding.empty() ? std::string(DEFAULT_PADDING_CHAR) : padding;
    const size_t count = static_cast<size_t>(width) - text.size();
    std::string pad;
    if (fill.size() == 1) {
        pad.assign(count, fill[0]);
    } else {
        pad.reserve(count * fill.size());
        for (size_t i = 0; i < count; ++i) pad += fill;
    }
    // Everything but a lone l or L, an empty alignment included, puts the text on the right.
    const bool left = alignment.size() == 1 && (alignment[0] == 'l' || alignment[0] == 'L');
    return left ? text + pad : pad + text;
}

// Truth rule of a bracketed condition "[!name<op>operand?then:else]": the entry under `name` is read as a
// string ("" when absent or not a string). Without a comparison the condition holds when the entry is
// present and not "", "0" or "false". "=" and "==" compare strings for equality, "<>" for difference;
// "<", "<=", ">", ">=" compare as numbers; any other pair of signs never holds. A missing operand is "".
// "!" inverts the outcome. The result is the then-text or else the else-text ("" when there is none).
TextValue Formatter::execLexp(const std::string& text, engine::Dictionary* dictionary) {
    ConditionMatch m;
    if (!TextPatterns::matchCondition(text, m)) return TextValue(text);
    engine::Ref* object = dictionary ? dictionary->objectForKey(m.name.str(text)) : nullptr;
    const std::string entry = TextValue::fromObject(object).str();
    const std::string comparison = m.comparison.str(text);
    const std::string operand = m.operand.str(text);
    bool holds = false;
    if (comparison.empty()) {
        holds = object && !entry.empty() && entry != "0" && entry != "false";
    } else if (comparison == "=" || comparison == "==") {
        holds = entry == operand;
    } else if (comparison == "<>") {
        holds = entry != operand;
    } else {
        // Numbers and strings order differently: "10" comes before "9" as text, yet "hp>9?a:b" has
        // to give a for an entry of "10".
        const float a = textToNumber(entry);
        const float b = textToNumber(operand);
        if (comparison == "<")
            holds = a < b;
        else if (comparison == "<=")
            holds = a <= b;
        else if (comparison == ">")
            holds = a > b;
        else if (comparison == ">=")
            holds = a >= b;
    }
    // Applied last, so it also inverts an absent entry: "!hp?a:b" gives a when there is no hp.
    if (m.negation.matched) holds = !holds;
    return TextValue(holds ? m.thenText.str(text) : m.elseText.str(text));
}
