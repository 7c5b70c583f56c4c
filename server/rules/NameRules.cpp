#include "server/rules/NameRules.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

namespace NameRules {

namespace {

bool refusedCharacter(UChar32 c) {
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            break;
    }
    if (u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
        u_hasBinaryProperty(c, UCHAR_VARIATION_SELECTOR) || u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT))
        return true;
    // Spaces other than the plain one (no-break, ideographic, em...) look alike and stay out.
    return u_charType(c) == U_SPACE_SEPARATOR && c != ' ';
}

bool isCombiningMark(UChar32 c) {
    const int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

}  // namespace

std::string normalise(const std::string& name) {
    if (name.empty() || name.size() > 4 * kMaxNameBytes) return {};
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> wide(name.size() + 1);
    int32_t length = 0;
    // No substitution: malformed UTF-8 is an error, not a replacement character.
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &length, name.data(),
                         static_cast<int32_t>(name.size()), U_SENTINEL, nullptr, &status);
    if (U_FAILURE(status)) return {};
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return {};
    const icu::UnicodeString normal = nfc->normalize(icu::UnicodeString(wide.data(), length), status);
    if (U_FAILURE(status) || normal.isEmpty()) return {};

    bool onlySpaces = true;
    int marks = 0;
    bool first = true;
    for (int32_t i = 0; i < normal.length();) {
        const UChar32 c = normal.char32At(i);
        i += U16_LENGTH(c);
        if (refusedCharacter(c)) return {};
        if (isCombiningMark(c)) {
            if (first || ++marks > kMaxCombiningMarks) return {};
        } else {
            marks = 0;
        }
        if (!u_isUWhiteSpace(c)) onlySpaces = false;
        first = false;
    }
    if (onlySpaces) return {};
    std::string out;
    normal.toUTF8String(out);
    if (out.size() > kMaxNameBytes) return {};
    return out;
}

}  // namespace NameRules
