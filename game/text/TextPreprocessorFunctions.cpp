// The built-in functions of the text language and the plural rules.

#include <cmath>
#include <cstdlib>

#include "engine/base/Values.h"
#include "game/text/Formatter.h"
#include "game/text/TextPreprocessor.h"
#include "game/text/TokenItem.h"
#include "game/util/Utils.h"

namespace {

const char* const kArgumentError = "TextPreprocessor error";

// Tests the label's tokens as written, without evaluating them: one bare word "else" matches
// whatever the selector is, so labels placed after it are not reached.
bool isElseLabel(const TextPreprocessor::Argument& label) {
    return label.size() == 1 && TextPreprocessor::isWord(label[0], "else");
}

// `text` with its first `marker` replaced by `value`.
std::string replaceFirst(std::string text, const char* marker, const std::string& value) {
    const size_t at = text.find(marker);
    // The replaced length is fixed at 2, which fits the two markers passed in, "%d" and "%r". A
    // longer marker would leave its tail in the text.
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

// Nothing is evaluated here. "caseq" and "case_random" return their chosen argument this way, with
// an empty separator, so its bodies run together.
std::string TextPreprocessor::joinTokens(const Argument& tokens, const std::string& separator) {
    std::string result;
    for (const TokenItem* token : tokens) {
        result += token->getBody();
        result += separator;
    }
    return result;
}

// Runs on each value that enters a label's expression, not on the finished result, so a label can
// combine several candidates with operators. A value that doesn't match is handed on unchanged for
// those operators to use. With selector "true" the label value "1.0" gives "true"; with selector
// "false" an empty value does; with selector "3" the value "4" stays "4".
TextValue TextPreprocessor::cmpString(const TextValue& value) {
    const std::string& v = value.str();
    const std::string& s = _cmpStringValue;
    if (v == s) return TextValue("true");
    if (isText(s, "true") && (isText(v, "1") || isText(v, "1.0"))) return TextValue("true");
    if (isText(s, "false") && (isText(v, "0") || isText(v, "0.0") || v.empty())) return TextValue("true");
    return value;
}

// Splits at the first underscore: "12_2" looks up quest "12" in the property "quests_2". Without
// an underscore the same text serves as quest and table. A table other than "1", "2" or "3" falls
// back to "quests_0".
TextValue TextPreprocessor::getQuestStatus(const TextValue& value) {
    const std::string& v = value.str();
    const size_t underscore = v.find('_');
    const std::string quest = underscore == std::string::npos ? v : v.substr(0, underscore);
    const std::string table = underscore == std::string::npos ? v : v.substr(underscore + 1);
    // Quest "0" counts as met before any lookup, so it works even when no quest property has been
    // stored.
    if (quest == "0") return TextValue("true");
    const char* name = "quests_0";
    if (table == "1") name = "quests_1";
    if (table == "2") name = "quests_2";
    if (table == "3") name = "quests_3";
    engine::Dictionary* quests = refToDict(findProperty(nullptr, name));
    engine::Ref* status = quests ? quests->objectForKey(quest) : nullptr;
    // A property that is absent or not a dictionary and a quest without an entry both read as
    // "false", so an unknown quest fails its condition quietly.
    if (!status) return TextValue("false");
    return TextValue(refToString(status));
}

// In "ru", 21 gives 0, 22 gives 1 and both 5 and 11 give 2. "pl" gives 0 for exactly 1, so 21
// gives 2 there. "lv" keeps 2 for zero. "en" and "de" give 1 for a count of 1 and 0 otherwise, and
// a language not listed gives 0 for every count.
int TextPreprocessor::getPluralNumber(const std::string& language, int n) {
    const int mod10 = n % 10;
    const int mod100 = n % 100;
    // The second test takes out the teens: 12 ends in 2 but has mod100 12, so it is not "few",
    // while 22 is.
    const bool few = mod10 >= 2 && mod10 <= 4 && !(mod100 >= 10 && mod100 <= 19);
    if (isText(language, "ru")) {
        if (mod10 == 1 && mod100 != 11) return 0;
        return few ? 1 : 2;
    }
    if (isText(language, "pl")) {
        if (n == 1) return 0;
        return few ? 1 : 2;
    }
    if (isText(language, "lv")) {
        if (mod10 == 1 && mod100 != 11) return 0;
        return n != 0 ? 1 : 2;
    }
    if (isText(language, "en") || isText(language, "de")) return n == 1 ? 1 : 0;
    return 0;
}

// Adds 1 to the index because "casen" labels count from 1: "5" in "ru" has index 2 and gives "3".
std::string TextPreprocessor::getNumType(const std::string& count) {
    const std::string language = refToString(findProperty(nullptr, "locale"));
    return Utils::intToStr(getPluralNumber(language, Utils::strToInt(count)) + 1);
}

// There is no selector argument: conditions sit at even positions, each followed by its value.
// Conditions are evaluated in order until one gives "true". A last condition without a value is
// still evaluated but can't be chosen, and the result is then "none".
std::string TextPreprocessor::processCaseq(const ArgumentList& args, engine::Dictionary* context) {
    for (size_t i = 0; i < args.size(); i += 2) {
        if (isText(evaluate(args[i], context, &TextPreprocessor::getQuestStatus), "true") &&
            i + 1 < args.size())
            return joinTokens(args[i + 1], "");
    }
    return "none";
}

std::string TextPreprocessor::processCaseRandom(const ArgumentList& args, engine::Dictionary*) {
    // Must come before the modulo below, which would divide by zero on an empty list.
    if (args.empty()) return "args.size() == 0";
    return joinTokens(args[static_cast<size_t>(lrand48()) % args.size()], "");
}

std::string TextPreprocessor::processFormat(const ArgumentList& args, engine::Dictionary* context) {
    if (args.empty()) return std::string();
    const std::string format = evaluate(args[0], context);
    std::vector<TextValue> values;
    values.reserve(args.size() - 1);
    // calcRPN hands the formatter TextValue objects, where evaluate would give plain strings.
    for (size_t i = 1; i < args.size(); ++i) values.push_back(calcRPN(args[i], context, nullptr));
    return Formatter::format(format, values);
}

// The arguments are condition, result if "true", result otherwise. Only the chosen branch is
// evaluated, so the other one uses up none of the evaluation budget.
std::string TextPreprocessor::processAssert(const ArgumentList& args, engine::Dictionary* context) {
    if (args.empty()) return std::string();
    const size_t chosen = isText(evaluate(args[0], context), "true") ? 1 : 2;
    return chosen < args.size() ? evaluate(args[chosen], context) : std::string();
}

// Needs _cmpStringValue set by the caller, since cmpString reads the selector from there. `found`
// lets the caller tell a matched label with an empty value from no match at all.
std::string TextPreprocessor::pickCase(const ArgumentList& args, engine::Dictionary* context, bool& found) {
    found = false;
    // Labels and values follow the selector: label i at args[1 + i], its value at args[2 + i].
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
        if (isElseLabel(args[i]) ||
            isText(evaluate(args[i], context, &TextPreprocessor::cmpString), "true")) {
            found = true;
            return evaluate(args[i + 1], context);
        }
    }
    return std::string();
}

std::string TextPreprocessor::processCase(const ArgumentList& args, engine::Dictionary* context) {
    if (args.empty()) return std::string();
    // The selector is evaluated in full before it is stored, so a "case" nested inside it has
    // finished with the shared static by then.
    _cmpStringValue = evaluate(args[0], context);
    bool found = false;
    return pickCase(args, context, found);
}

// Labels are compared with the plural form, not with the count itself. In "ru" a count of "21"
// selects label 1, and "%d" in that label's value then becomes "21".
std::string TextPreprocessor::processCasen(const ArgumentList& args, engine::Dictionary* context) {
    if (args.empty()) return std::string();
    const std::string count = evaluate(args[0], context);
    // An empty count skips the plural rules and leaves an empty selector.
    _cmpStringValue = count.empty() ? std::string() : getNumType(count);
    bool found = false;
    std::string value = pickCase(args, context, found);
    return found ? replaceFirst(std::move(value), "%d", count) : value;
}

// The first argument is the text and the second the number. With fewer than two the error text
// itself becomes the result, so the mistake shows up on screen.
std::string TextPreprocessor::replaceNumber(const ArgumentList& args, engine::Dictionary* context,
                                            std::string (*form)(int)) {
    if (args.size() < 2) return kArgumentError;
    std::string text = evaluate(args[0], context);
    const std::string formatted = form(Utils::strToInt(evaluate(args[1], context)));
    return replaceFirst(std::move(text), "%r", formatted);
}

std::string TextPreprocessor::processTime(const ArgumentList& args, engine::Dictionary* context) {
    return replaceNumber(args, context, &Utils::intToTime);
}

std::string TextPreprocessor::processTimeMs(const ArgumentList& args, engine::Dictionary* context) {
    return replaceNumber(args, context, &Utils::intToTimeMs);
}

std::string TextPreprocessor::processDistance(const ArgumentList& args, engine::Dictionary* context) {
    return replaceNumber(args, context, &Utils::intToDistance);
}

std::string TextPreprocessor::processRound(const ArgumentList& args, engine::Dictionary* context) {
    if (args.size() < 2) return kArgumentError;
    const float x = Utils::strToFloat(evaluate(args[0], context));
    // The digit count goes through strToInt, so it is a whole number by the time it reaches the
    // rounding.
    const int digits = Utils::strToInt(evaluate(args[1], context));
    return Utils::floatToStr(Utils::round(x, digits));
}

std::string TextPreprocessor::processPower(const ArgumentList& args, engine::Dictionary* context) {
    if (args.size() < 2) return kArgumentError;
    const double x = Utils::strToFloat(evaluate(args[0], context));
    const int exponent = Utils::strToInt(evaluate(args[1], context));
    // The power is computed in double and narrowed to float only for the conversion to text. The
    // exponent is an int.
    return Utils::floatToStr(static_cast<float>(std::pow(x, exponent)));
}

std::string TextPreprocessor::processAbs(const ArgumentList& args, engine::Dictionary* context) {
    if (args.empty()) return kArgumentError;
    return Utils::floatToStr(std::fabs(Utils::strToFloat(evaluate(args[0], context))));
}
