#include "server/rules/NameRules.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "protocol/LevelManifest.h"

namespace NameRules {

namespace {

// The names the server keeps for itself besides the seed opponents' names of the level manifest: the
// scripted seeds' name and the one a new profile starts with.
const char* const kReservedNames[] = {"Pendula", "New Player"};

// The keys of every reserved name.
const std::vector<std::string>& reservedKeys() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> names(std::begin(kReservedNames), std::end(kReservedNames));
        for (const LevelEntry& level : LevelManifest::shipped().levels())
            for (const LevelSeed& seed : level.seeds) names.push_back(seed.name);
        std::vector<std::string> out;
        for (const std::string& name : names)
            for (std::string& key : NameRules::keys(name)) out.push_back(std::move(key));
        return out;
    }();
    return all;
}

// The words of the names new accounts start with: things of the night sky and of swinging, Latin letters only.
const char* const kDefaultWords[] = {
    "Comet",  "Nova",    "Orbit",  "Pulsar", "Quasar", "Meteor", "Zenith", "Aurora", "Nebula", "Photon",
    "Rocket", "Lunar",   "Solar",  "Astro",  "Cosmo",  "Galaxy", "Vega",   "Sirius", "Orion",  "Lyra",
    "Rigel",  "Altair",  "Deneb",  "Polaris", "Spica", "Antares", "Castor", "Pollux", "Mira",  "Capella",
    "Swing",  "Pendulum", "Rope",  "Hook",   "Arc",    "Loop",   "Glide",  "Leap",   "Vault",  "Sling",
    "Star",   "Moon",    "Dusk",   "Dawn",   "Ember",  "Spark",  "Flare",  "Drift",  "Echo",   "Halo",
    "Ion",    "Kite",    "Lumen",  "Onyx",   "Pixel",  "Prism",  "Quartz", "Raven",  "Sable",  "Tide",
    "Umbra",  "Vortex",  "Wisp",   "Zephyr"};

// Characters that draw nothing yet are no space, format or ignorable character (those are refused by type).
bool looksBlank(UChar32 c) {
    return c == 0x2800 /* Braille pattern blank */ || c == 0x3164 || c == 0xFFA0 || c == 0x115F || c == 0x1160;
}

// The spoof checker, configured once: after that its checks may run on many threads at a time.
const USpoofChecker* spoofChecker() {
    static USpoofChecker* checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* made = uspoof_open(&status);
        // Latin may go with Han, Hiragana, Katakana or Hangul, never with Cyrillic or Greek; one digit system.
        uspoof_setChecks(made, USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS, &status);
        uspoof_setRestrictionLevel(made, USPOOF_MODERATELY_RESTRICTIVE);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return checker;
}

bool unsafeScripts(const icu::UnicodeString& name) {
    const USpoofChecker* checker = spoofChecker();
    if (!checker) return true;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t failed = uspoof_checkUnicodeString(checker, name, nullptr, &status);
    return U_FAILURE(status) || failed != 0;
}

icu::UnicodeString skeleton(const icu::UnicodeString& text, UErrorCode& status) {
    icu::UnicodeString out;
    if (const USpoofChecker* checker = spoofChecker())
        uspoof_getSkeletonUnicodeString(checker, 0, text, out, &status);
    else
        status = U_INTERNAL_PROGRAM_ERROR;
    return out;
}

// Trims the plain spaces at the ends and collapses runs of them into one.
icu::UnicodeString collapseSpaces(const icu::UnicodeString& text) {
    icu::UnicodeString out;
    bool pendingSpace = false;
    for (int32_t i = 0; i < text.length(); ++i) {
        const UChar c = text.charAt(i);
        if (c == u' ') {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace) out.append(u' ');
        pendingSpace = false;
        out.append(c);
    }
    return out;
}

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
    const icu::UnicodeString normal =
        collapseSpaces(nfc->normalize(icu::UnicodeString(wide.data(), length), status));
    if (U_FAILURE(status) || normal.isEmpty()) return {};

    bool onlySpaces = true;
    int marks = 0;
    bool first = true;
    for (int32_t i = 0; i < normal.length();) {
        const UChar32 c = normal.char32At(i);
        i += U16_LENGTH(c);
        if (refusedCharacter(c) || looksBlank(c)) return {};
        if (isCombiningMark(c)) {
            if (first || ++marks > kMaxCombiningMarks) return {};
        } else {
            marks = 0;
        }
        if (!u_isUWhiteSpace(c)) onlySpaces = false;
        first = false;
    }
    if (onlySpaces || unsafeScripts(normal)) return {};
    std::string out;
    normal.toUTF8String(out);
    if (out.size() > kMaxNameBytes) return {};
    return out;
}

std::vector<std::string> keys(const std::string& normalised) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    const icu::Normalizer2* compatible = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) return {};
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(normalised);
    // Folded, then the skeleton ("ADMIN" and "admin" meet); the skeleton first, then folded and the skeleton
    // again ("RigeI" and "Rigel").
    const icu::UnicodeString folded = fold->normalize(name, status);
    const icu::UnicodeString first = fold->normalize(skeleton(folded, status), status);
    const icu::UnicodeString second = fold->normalize(
        skeleton(fold->normalize(skeleton(compatible->normalize(name, status), status), status), status),
        status);
    if (U_FAILURE(status)) return {};
    std::vector<std::string> out(2);
    first.toUTF8String(out[0]);
    second.toUTF8String(out[1]);
    if (out[0] == out[1]) out.pop_back();
    return out;
}

bool reserved(const std::string& normalised) {
    const std::vector<std::string>& taken = reservedKeys();
    for (const std::string& key : keys(normalised))
        if (std::find(taken.begin(), taken.end(), key) != taken.end()) return true;
    return false;
}

std::string defaultName(uint64_t draw, int digits) {
    constexpr uint64_t kWords = sizeof kDefaultWords / sizeof kDefaultWords[0];
    std::string name = kDefaultWords[draw % kWords];
    draw /= kWords;
    digits = std::max(digits, 4);
    // The first digit 1-9, so that every name has as many digits as asked for.
    name += char('1' + draw % 9);
    draw /= 9;
    for (int i = 1; i < digits; ++i, draw /= 10) name += char('0' + draw % 10);
    return name;
}

}  // namespace NameRules
