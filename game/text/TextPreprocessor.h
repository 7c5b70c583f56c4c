#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/text/TextValue.h"

namespace engine {
class Dictionary;
class Ref;
}  // namespace engine

class TokenItem;
class TokenParser;

// The evaluator of the text language: literal text with expressions in braces, each a call of a named
// function whose arguments are infix expressions over string values. The tables are static; the single
// instance only marks that they are filled. Main thread only.
//
// Choices of this implementation where the language leaves them open:
// - An operator that finds fewer values than it needs reads the missing (deeper) operands as the empty
//   string: a leading "-" negates ("-5" gives -5.000000), "!" alone gives "true", and an unmatched "(" or
//   ")" drops what operands there are.
// - "%" whose divisor truncates to 0 gives "0", as "/" by zero does.
// - Evaluation is bounded: an expression nested (or re-evaluated from a function's result) deeper than
//   MAX_DEPTH levels evaluates to the empty string, and once one top-level evaluation has cut
//   EVAL_BUDGET bytes of text, every further expression in it evaluates to the empty string. A text that
//   reproduces itself therefore ends quickly with what it has built so far.
class TextPreprocessor {
public:
    // One argument of an expression: a view of its tokens in order (borrowed from the parser or the
    // expression being evaluated).
    class Argument {
    public:
        Argument() = default;
        Argument(const TokenItem* const* begin, const TokenItem* const* end) : _begin(begin), _end(end) {}
        const TokenItem* const* begin() const { return _begin; }
        const TokenItem* const* end() const { return _end; }
        size_t size() const { return static_cast<size_t>(_end - _begin); }
        bool empty() const { return _begin == _end; }
        const TokenItem* operator[](size_t index) const { return _begin[index]; }

    private:
        const TokenItem* const* _begin = nullptr;
        const TokenItem* const* _end = nullptr;
    };
    using ArgumentList = std::vector<Argument>;
    // A built-in function: the arguments and the context dictionary give the result text.
    using Function = std::string (TextPreprocessor::*)(const ArgumentList& args, engine::Dictionary* context);
    // Applied to every value that enters an infix expression; null is the identity.
    using Converter = TextValue (*)(const TextValue& value);
    struct OperatorInfo {
        int priority;
        int operands;
    };

    static constexpr int MAX_DEPTH = 32;
    static constexpr size_t EVAL_BUDGET = 1u << 16;
    // Cut texts are kept for reuse, up to this many texts of at most MAX_CACHED_TEXT bytes each.
    static constexpr size_t MAX_CACHED_TEXTS = 512;
    static constexpr size_t MAX_CACHED_TEXT = 4096;

    // The instance, created (and the tables filled) on first call.
    static TextPreprocessor* getInstance();
    // Deletes the instance; the tables stay filled.
    static void destroy();

    // Registers the built-in functions, then the operators.
    void init();
    // Fills the operator table.
    void setOperators();

    // The evaluated text. `context` (borrowed, may be null) is handed to every function.
    std::string exec(const std::string& text, engine::Dictionary* context);
    // The same, handing a text that needs no evaluation back without a copy.
    std::string exec(std::string&& text, engine::Dictionary* context);
    // The value of one expression; `parser` is positioned after its "{" and is left after its "}".
    std::string processExpr(TokenParser& parser, engine::Dictionary* context);
    // The values and operators of an infix expression in reverse Polish order.
    std::vector<TextValue> toRPN(const Argument& tokens, engine::Dictionary* context, Converter converter);
    // The value of an infix expression (empty when nothing is left).
    TextValue calcRPN(const Argument& tokens, engine::Dictionary* context, Converter converter);

    // Stores a property read by "$name" words, under the name lower-cased with every "-" removed. The
    // dictionary is retained; an int is stored as decimal text, a bool as "1"/"0", a float in general
    // notation.
    static void setProperty(const std::string& name, engine::Dictionary* value);
    static void setProperty(const std::string& name, const std::string& value);
    static void setProperty(const std::string& name, const char* value);
    static void setProperty(const std::string& name, int value);
    static void setProperty(const std::string& name, bool value);
    static void setProperty(const std::string& name, float value);
    // Removes the property under the normalised name.
    static void removeProperty(const std::string& name);
    // The property under the lower-cased `name` (borrowed), or null.
    static engine::Ref* findProperty(engine::Dictionary* context, const std::string& name);
    // The text of a string object; "" for anything else or null.
    static std::string refToString(engine::Ref* object);
    // `object` as a dictionary (borrowed), or null.
    static engine::Dictionary* refToDict(engine::Ref* object);
    // True when `token` is a delimiter / a word whose body is `text`.
    static bool isDelim(const TokenItem* token, const char* text);
    static bool isWord(const TokenItem* token, const char* text);

    // The built-in functions (registered as "caseq", "case_random", "format", "=", "assert", "?", "case",
    // "casen", "time", "time_ms", "distance", "round", "power", "abs").
    std::string processCaseq(const ArgumentList& args, engine::Dictionary* context);
    std::string processCaseRandom(const ArgumentList& args, engine::Dictionary* context);
    std::string processFormat(const ArgumentList& args, engine::Dictionary* context);
    std::string processAssert(const ArgumentList& args, engine::Dictionary* context);
    std::string processCase(const ArgumentList& args, engine::Dictionary* context);
    std::string processCasen(const ArgumentList& args, engine::Dictionary* context);
    std::string processTime(const ArgumentList& args, engine::Dictionary* context);
    std::string processTimeMs(const ArgumentList& args, engine::Dictionary* context);
    std::string processDistance(const ArgumentList& args, engine::Dictionary* context);
    std::string processRound(const ArgumentList& args, engine::Dictionary* context);
    std::string processPower(const ArgumentList& args, engine::Dictionary* context);
    std::string processAbs(const ArgumentList& args, engine::Dictionary* context);

    // The bodies of `tokens`, each followed by `separator`.
    static std::string joinTokens(const Argument& tokens, const std::string& separator);
    // Converter of "case" and "casen": "true" when the value matches the selector being evaluated.
    static TextValue cmpString(const TextValue& value);
    // Converter of "caseq": the status of the quest "id" or "id_table" from the property "quests_N".
    static TextValue getQuestStatus(const TextValue& value);
    // The plural form index of `count` in `language` (0, 1 or 2).
    static int getPluralNumber(const std::string& language, int count);
    // The plural form of a count text as "1" to "3", in the language of the property "locale".
    static std::string getNumType(const std::string& count);

private:
    TextPreprocessor() = default;

    // `exec` of a text that holds braces or back quotes.
    std::string evaluateText(const std::string& text, engine::Dictionary* context);
    // `calcRPN` of `tokens`, as a string.
    std::string evaluate(const Argument& tokens, engine::Dictionary* context, Converter converter = nullptr);
    // Shared body of "case" and "casen" once the selector is set: the evaluated value after the first
    // matching label, or "" (with `found` false).
    std::string pickCase(const ArgumentList& args, engine::Dictionary* context, bool& found);
    // "time", "time_ms", "distance": the text with its first "%r" replaced by the formatted number.
    std::string replaceNumber(const ArgumentList& args, engine::Dictionary* context,
                              std::string (*form)(int));
    // The operator named `text`, or null.
    static const OperatorInfo* findOperator(const std::string& text);
    // `toRPN` into `output` (cleared first).
    void orderRPN(const Argument& tokens, engine::Dictionary* context, Converter converter,
                  std::vector<TextValue>& output);
    static TextValue applyOperator(const std::string& name, const TextValue* a, const TextValue* b);

    static std::unordered_map<std::string, Function> _locFunctions;
    static std::map<std::string, OperatorInfo> _operators;
    // The operators by first character: alone, and followed by "=" (the map's entries, borrowed).
    static const OperatorInfo* _singleOperators[128];
    static const OperatorInfo* _equalsOperators[128];
    static engine::Dictionary* _extProperties;
    static std::string _cmpStringValue;
    static TextPreprocessor* _instance;
    // Expression levels active now, and bytes of text still allowed in this top-level evaluation.
    static int _depth;
    static size_t _budget;
    // The tokens of recently evaluated texts, by text: table texts are evaluated again and again, and
    // cutting is a large part of the work. Cleared whole when full.
    static std::unordered_map<std::string, std::shared_ptr<const std::vector<TokenItem>>> _cutTexts;
};
