/*
 * Evaluates texts that mix literal parts with function calls in braces. A text with braces or back
 * quotes is cut into tokens, or its tokens are taken from a cache; literal tokens are copied, and
 * each expression has its arguments gathered, its function looked up by name and its result
 * evaluated again as text. Functions get the value of an argument through an infix evaluator that
 * first puts it in reverse Polish order and then runs it on a stack. Depth, budget, properties,
 * token cache and working arrays are static and shared by all these steps. The instance must be
 * obtained first, because that fills the function and operator tables; with empty tables every
 * expression gives an empty string.
 */
#include "game/text/TextPreprocessor.h"

#include <cmath>
#include <deque>

#include "engine/base/Values.h"
#include "game/text/TokenParser.h"
#include "game/util/Utils.h"

std::unordered_map<std::string, TextPreprocessor::Function> TextPreprocessor::_locFunctions;
std::map<std::string, TextPreprocessor::OperatorInfo> TextPreprocessor::_operators;
const TextPreprocessor::OperatorInfo* TextPreprocessor::_singleOperators[128] = {};
const TextPreprocessor::OperatorInfo* TextPreprocessor::_equalsOperators[128] = {};
engine::Dictionary* TextPreprocessor::_extProperties = nullptr;
std::string TextPreprocessor::_cmpStringValue;
TextPreprocessor* TextPreprocessor::_instance = nullptr;
int TextPreprocessor::_depth = 0;
size_t TextPreprocessor::_budget = TextPreprocessor::EVAL_BUDGET;
std::unordered_map<std::string, std::shared_ptr<const std::vector<TokenItem>>> TextPreprocessor::_cutTexts;

namespace {

// Creates the dictionary on first use. The retain gives the static slot a reference of its own, so
// the table lives on between calls.
engine::Dictionary* properties(engine::Dictionary*& slot) {
    if (!slot) {
        slot = engine::Dictionary::create();
        slot->retain();
    }
    return slot;
}

// Changes A to Z only, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// True when the name is its own normalised form (no "-", no capitals).
bool plainName(const std::string& name) {
    for (char c : name)
        if (c == '-' || (c >= 'A' && c <= 'Z')) return false;
    return true;
}

// "Quests-Count" becomes "questscount"; a name that is already plain is returned as it is.
std::string normalisedName(const std::string& name) {
    if (plainName(name)) return name;
    std::string result;
    result.reserve(name.size());
    for (char c : name)
        if (c != '-') result += c;
    return lowerAscii(std::move(result));
}

// Keeps the expression depth counted while an expression is evaluated.
struct DepthGuard {
    // The destructor undoes the count on every way out of an expression, early returns included.
    // The count must return to 0, since that is how the next top-level text is recognised.
    explicit DepthGuard(int& depth) : depth(depth) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
};

// Working arrays of one expression being evaluated, one set per depth.
struct ExpressionScratch {
    // Results of the nested expressions, standing in the arguments as value tokens (a deque keeps their
    // addresses as it grows).
    std::deque<TokenItem> values;
    // Pointers into the parser's tokens or into `values`; the arguments are in turn ranges of this
    // array, so it must not grow once they are made.
    std::vector<const TokenItem*> tokens;
    std::vector<size_t> ends;
    TextPreprocessor::ArgumentList args;
};

// The depth is at least 1 inside an expression, and expressions beyond MAX_DEPTH return before
// asking for their arrays, so the index stays in range.
ExpressionScratch& expressionScratch(int depth) {
    static ExpressionScratch scratch[TextPreprocessor::MAX_DEPTH + 1];
    return scratch[depth];
}

// Moves `parser` past the "}" that closes the expression it is in, without evaluating anything.
void skipExpression(TokenParser& parser) {
    // The caller has already consumed the opening brace, hence 1. For the rest "a {b} c} d" the
    // count goes 1, 2, 1, 0 and the parser stops before "d". An unclosed expression runs to the
    // end of the tokens.
    int open = 1;
    while (const TokenItem* token = parser.getNext()) {
        if (TextPreprocessor::isDelim(token, "{")) ++open;
        if (TextPreprocessor::isDelim(token, "}") && --open == 0) return;
    }
}

bool needsEvaluation(const std::string& text) {
    for (char c : text)
        if (c == '{' || c == '}' || c == '`') return true;
    return false;
}

}  // namespace

// After `destroy` the next call makes a new instance and fills the tables again, which writes the
// same entries over the old ones.
TextPreprocessor* TextPreprocessor::getInstance() {
    if (!_instance) {
        _instance = new TextPreprocessor();
        _instance->init();
    }
    return _instance;
}

// Properties and cached tokens are static too, so they also outlive the instance.
void TextPreprocessor::destroy() {
    delete _instance;
    _instance = nullptr;
}

void TextPreprocessor::init() {
    _locFunctions["caseq"] = &TextPreprocessor::processCaseq;
    _locFunctions["case_random"] = &TextPreprocessor::processCaseRandom;
    _locFunctions["format"] = &TextPreprocessor::processFormat;
    _locFunctions["="] = &TextPreprocessor::processFormat;
    _locFunctions["assert"] = &TextPreprocessor::processAssert;
    _locFunctions["?"] = &TextPreprocessor::processAssert;
    _locFunctions["case"] = &TextPreprocessor::processCase;
    _locFunctions["casen"] = &TextPreprocessor::processCasen;
    _locFunctions["time"] = &TextPreprocessor::processTime;
    _locFunctions["time_ms"] = &TextPreprocessor::processTimeMs;
    _locFunctions["distance"] = &TextPreprocessor::processDistance;
    _locFunctions["round"] = &TextPreprocessor::processRound;
    _locFunctions["power"] = &TextPreprocessor::processPower;
    _locFunctions["abs"] = &TextPreprocessor::processAbs;
    setOperators();
}

// A higher priority binds tighter, and the second number is the count of operands. The brackets
// have priority 0, below every real operator, so that an operator being placed never pops an open
// bracket off the stack.
void TextPreprocessor::setOperators() {
    _operators["!"] = {7, 1};
    for (const char* name : {"*", "/", "%"}) _operators[name] = {6, 2};
    for (const char* name : {"+", "-"}) _operators[name] = {5, 2};
    for (const char* name : {">", "<", "==", ">=", "<=", "!="}) _operators[name] = {4, 2};
    _operators["^"] = {3, 2};
    _operators["&"] = {2, 2};
    _operators["|"] = {1, 2};
    _operators["("] = {0, 2};
    _operators[")"] = {0, 2};
    // The quick tables point into the map, whose nodes keep their address when others are added.
    // "<=" goes under '<' in the second table. A lone "=" has no entry, so in an argument it is an
    // ordinary value.
    for (const auto& [name, info] : _operators) {
        const auto first = static_cast<unsigned char>(name[0]);
        if (name.size() == 1)
            _singleOperators[first] = &info;
        else if (name[1] == '=')
            _equalsOperators[first] = &info;
    }
}

std::string TextPreprocessor::exec(const std::string& text, engine::Dictionary* context) {
    // Without braces or back quotes a text is one literal word: nothing to cut.
    return needsEvaluation(text) ? evaluateText(text, context) : text;
}

std::string TextPreprocessor::exec(std::string&& text, engine::Dictionary* context) {
    return needsEvaluation(text) ? evaluateText(text, context) : std::move(text);
}

std::string TextPreprocessor::evaluateText(const std::string& text, engine::Dictionary* context) {
    // The budget is renewed for top-level texts alone. Function results are evaluated while their
    // expression still counts in the depth, so they draw on the same budget.
    if (_depth == 0) _budget = EVAL_BUDGET;
    // The extra 1 charges for the call itself. A text of 65535 bytes costs exactly the full
    // budget: its literal parts are still copied, but its expressions find 0 left and give
    // nothing. A longer one gives the empty string at once.
    const size_t cost = text.size() + 1;
    if (cost > _budget) {
        _budget = 0;
        return std::string();
    }
    _budget -= cost;
    std::shared_ptr<const std::vector<TokenItem>> tokens;
    const auto cached = _cutTexts.find(text);
    if (cached != _cutTexts.end()) {
        // Sharing ownership matters here: a nested evaluation may clear the whole cache while this
        // text is still being walked, and the tokens must survive that.
        tokens = cached->second;
    } else {
        TokenParser cutter(text);
        cutter.init();
        tokens = cutter.getTokens();
        // Longer texts are cut anew each time, which limits the memory the cache can hold.
        if (text.size() <= MAX_CACHED_TEXT) {
            if (_cutTexts.size() >= MAX_CACHED_TEXTS) _cutTexts.clear();
            _cutTexts.emplace(text, tokens);
        }
    }
    TokenParser parser(std::move(tokens));
    std::string result;
    while (const TokenItem* token = parser.getNext()) {
        if (isDelim(token, "{")) {
            // A text that is one expression is its result, taken as it is.
            std::string part = processExpr(parser, context);
            if (result.empty())
                result = std::move(part);
            else
                result += part;
        } else {
            // Outside an expression any token but "{" is copied by its body, so a stray "}" stays
            // in the text.
            result += token->getBody();
        }
    }
    return result;
}

std::string TextPreprocessor::processExpr(TokenParser& parser, engine::Dictionary* context) {
    DepthGuard guard(_depth);
    // Skipping to the matching brace, instead of just returning, keeps the parser in step: the
    // caller goes on with the text after this expression.
    if (_depth > MAX_DEPTH || _budget == 0) {
        skipExpression(parser);
        return std::string();
    }
    // The first token names the function, so "{}" has no name and gives the empty string with its
    // brace already consumed.
    const TokenItem* first = parser.getNext();
    if (!first || isDelim(first, "}")) return std::string();
    // A computed name is kept here; a plain one is read from its token.
    std::string computedName;
    // The name may itself be an expression, whose result then selects the function.
    if (isDelim(first, "{")) computedName = processExpr(parser, context);
    const std::string& name = isDelim(first, "{") ? computedName : first->getBody();

    // Nested results stand in the arguments as value tokens. The tokens of all arguments lie in one array;
    // each argument is a range of it. The arrays are reused: the expressions being evaluated at one time all
    // have different depths.
    ExpressionScratch& scratch = expressionScratch(_depth);
    std::deque<TokenItem>& values = scratch.values;
    values.clear();
    std::vector<const TokenItem*>& tokens = scratch.tokens;
    std::vector<size_t>& ends = scratch.ends;
    ArgumentList& args = scratch.args;
    tokens.clear();
    ends.clear();
    args.clear();
    // Tells an expression with no arguments from one with an empty argument: a name alone gives
    // zero arguments, while a name followed by a single "," gives two empty ones.
    bool any = false;
    while (const TokenItem* token = parser.getNext()) {
        if (isDelim(token, "}")) break;
        any = true;
        if (isDelim(token, ",") || isDelim(token, ":")) {
            ends.push_back(tokens.size());
        } else if (isDelim(token, "{")) {
            // The nested call works on the arrays of the next depth, so the ones being filled here
            // are not disturbed. Being a value token and not a word, a result such as "$gold" is
            // not looked up as a property.
            values.emplace_back(TokenItem::VALUE, processExpr(parser, context), -1);
            tokens.push_back(&values.back());
        } else {
            tokens.push_back(token);
        }
    }
    if (any) ends.push_back(tokens.size());
    // Ranges are made only now because growing `tokens` could have moved its storage. With a "," b
    // c after the name, the ends are 1 and 3, giving the arguments [a] and [b c].
    size_t start = 0;
    for (size_t end : ends) {
        args.emplace_back(tokens.data() + start, tokens.data() + end);
        start = end;
    }

    // An unknown name gives the empty string, though its arguments have been evaluated by then and
    // have used up budget.
    const auto function = _locFunctions.find(name);
    if (function == _locFunctions.end()) return std::string();
    // The result may hold expressions of its own, so it goes through `exec` again. The depth guard
    // is still active, which is what stops a text that keeps producing itself.
    return exec((this->*function->second)(args, context), context);
}

// Matches the whole text, so "&&" or "-5" as one token is a value. Bytes from 128 up are refused
// because the tables have 128 entries.
const TextPreprocessor::OperatorInfo* TextPreprocessor::findOperator(const std::string& text) {
    if (text.empty() || text.size() > 2) return nullptr;
    const auto first = static_cast<unsigned char>(text[0]);
    if (first >= 128) return nullptr;
    if (text.size() == 1) return _singleOperators[first];
    return text[1] == '=' ? _equalsOperators[first] : nullptr;
}

std::vector<TextValue> TextPreprocessor::toRPN(const Argument& tokens, engine::Dictionary* context,
                                               Converter converter) {
    std::vector<TextValue> output;
    orderRPN(tokens, context, converter, output);
    return output;
}

// Values go straight to the output and operators wait on the stack until one that binds no tighter
// arrives. For 2 + 3 * 4 the "*" (6) is stacked above the "+" (5), and the output is 2 3 4 * +.
void TextPreprocessor::orderRPN(const Argument& tokens, engine::Dictionary* context, Converter converter,
                                std::vector<TextValue>& output) {
    output.clear();
    // Operator names and priorities; no evaluation runs while the order is made, so one array serves.
    static std::vector<std::pair<const std::string*, int>> stack;
    stack.clear();
    auto convert = [converter](TextValue value) { return converter ? converter(value) : value; };
    for (const TokenItem* token : tokens) {
        const std::string& body = token->getBody();
        // An operator is known by its text before the token type is looked at, so a nested result
        // that reads "+" acts as an operator too.
        const OperatorInfo* op = findOperator(body);
        if (!op) {
            if (token->getType() == TokenItem::WORD && !body.empty() && body[0] == '$') {
                engine::Ref* property = findProperty(context, body.substr(1));
                // A missing property counts as "0" and bypasses the converter.
                output.push_back(property ? convert(TextValue::fromObject(property)) : TextValue("0"));
            } else {
                output.push_back(convert(TextValue(body)));
            }
        } else if (stack.empty() || isText(body, "(")) {
            // With an empty stack there is nothing to compare with. A ")" that arrives then is
            // stacked like an operator and reaches the output, where `calcRPN` deals with it.
            stack.emplace_back(&body, op->priority);
        } else if (isText(body, ")")) {
            // Empties the stack down to the matching "(", and neither bracket is output. Without a
            // match it empties the whole stack.
            while (!stack.empty()) {
                const std::string* top = stack.back().first;
                stack.pop_back();
                if (isText(*top, "(")) break;
                output.emplace_back(*top);
            }
        } else {
            // Equal priority pops as well, which makes operators group from the left: 8 - 3 - 2
            // becomes 8 3 - 2 -, giving 3 and not 7.
            while (!stack.empty() && stack.back().second >= op->priority) {
                output.emplace_back(*stack.back().first);
                stack.pop_back();
            }
            stack.emplace_back(&body, op->priority);
        }
    }
    while (!stack.empty()) {
        output.emplace_back(*stack.back().first);
        stack.pop_back();
    }
    // An empty argument, or one that is just "()", therefore evaluates to "0" and not to the empty
    // string.
    if (output.empty()) output.emplace_back("0");
}

TextValue TextPreprocessor::applyOperator(const std::string& name, const TextValue* a, const TextValue* b) {
    static const TextValue kMissing;
    // Both operands are read as text, and each operator converts them as it needs. "==" and "!="
    // compare the texts themselves, so "2.000000" and "2" differ, while "<", ">", "<=" and ">="
    // compare numbers.
    const std::string& x = (a ? *a : kMissing).str();
    const std::string& y = (b ? *b : kMissing).str();
    switch (name[0]) {
        case '!':
            if (name.size() == 2) return TextValue(boolToText(x != y));
            return TextValue(boolToText(!textToBool(x)));
        case '|':
            return TextValue(boolToText(textToBool(x) || textToBool(y)));
        case '&':
            return TextValue(boolToText(textToBool(x) && textToBool(y)));
        case '^':
            return TextValue(boolToText(textToBool(x) != textToBool(y)));
        case '+':
            return TextValue(numberToText(textToNumber(x) + textToNumber(y)));
        case '-':
            return TextValue(numberToText(textToNumber(x) - textToNumber(y)));
        case '*':
            return TextValue(numberToText(textToNumber(x) * textToNumber(y)));
        case '/': {
            const float divisor = textToNumber(y);
            if (divisor == 0.0f) return TextValue("0");
            return TextValue(numberToText(textToNumber(x) / divisor));
        }
        case '%': {
            // Truncating in double keeps huge and non-finite numbers defined; fmod keeps the sign of a.
            const double divisor = std::trunc(static_cast<double>(textToNumber(y)));
            // Any divisor between -1 and 1 ends here, as 0.5 truncates to 0. Otherwise 7.9 % 3 is
            // worked out as 7 % 3 and gives 1, and -7 % 3 gives -1.
            if (divisor == 0.0) return TextValue("0");
            const double dividend = std::trunc(static_cast<double>(textToNumber(x)));
            return TextValue(numberToText(static_cast<float>(std::fmod(dividend, divisor))));
        }
        case '=':
            return TextValue(boolToText(x == y));
        case '<':
            if (name.size() == 2) return TextValue(boolToText(textToNumber(x) <= textToNumber(y)));
            return TextValue(boolToText(textToNumber(x) < textToNumber(y)));
        case '>':
            if (name.size() == 2) return TextValue(boolToText(textToNumber(x) >= textToNumber(y)));
            return TextValue(boolToText(textToNumber(x) > textToNumber(y)));
        default:
            // Of the names in the operator table just the brackets come this far, and `calcRPN`
            // handles those before calling.
            return TextValue();
    }
}

TextValue TextPreprocessor::calcRPN(const Argument& tokens, engine::Dictionary* context,
                                    Converter converter) {
    // The common argument of one value and no operator needs no reordering: its value is the converted value.
    if (tokens.size() == 1 && !findOperator(tokens[0]->getBody())) {
        const TokenItem* token = tokens[0];
        const std::string& body = token->getBody();
        TextValue value;
        if (token->getType() == TokenItem::WORD && !body.empty() && body[0] == '$') {
            engine::Ref* property = findProperty(context, body.substr(1));
            if (!property) return TextValue("0");
            value = TextValue::fromObject(property);
        } else {
            value = TextValue(body);
        }
        if (converter) value = converter(value);
        // A property or converter may produce text that is itself an operator, such as "-". That
        // case falls through to the general path, which starts again from the token, so the
        // converter runs a second time and must give the same value. Objects are never taken for
        // operators.
        if (value.object() || !findOperator(value.str())) return value;
    }
    // Nothing that runs here evaluates another expression, so the arrays are reused from call to call.
    static std::vector<TextValue> rpn;
    // A converter must not call `calcRPN` or `toRPN`, directly or through `exec`, since that would
    // overwrite arrays in use here.
    static std::vector<TextValue> stack;
    orderRPN(tokens, context, converter, rpn);
    stack.clear();
    for (TextValue& element : rpn) {
        const OperatorInfo* op = element.object() ? nullptr : findOperator(element.str());
        if (!op) {
            stack.push_back(std::move(element));
            continue;
        }
        // Missing operands are the deeper ones; they read as the empty string.
        const size_t available =
            stack.size() < static_cast<size_t>(op->operands) ? stack.size() : op->operands;
        // With 10 and 4 on the stack, "-" finds two values: base is 0, a is 10 and b is 4. With 5
        // alone it finds one, which becomes b while a stays null, so the result is the negated 5.
        const size_t base = stack.size() - available;
        const TextValue* a = nullptr;
        const TextValue* b = nullptr;
        if (op->operands == 1) {
            a = available ? &stack[base] : nullptr;
        } else {
            b = available >= 1 ? &stack[stack.size() - 1] : nullptr;
            a = available >= 2 ? &stack[base] : nullptr;
        }
        const std::string& name = element.str();
        if (isText(name, "(") || isText(name, ")")) {
            // A bracket that is still in the order had no partner. It removes up to two values and
            // puts nothing back.
            stack.resize(base);
            continue;
        }
        // The operands point into the stack, so the result has to be complete before the stack is
        // cut.
        TextValue result = applyOperator(name, a, b);
        stack.resize(base);
        stack.push_back(std::move(result));
    }
    TextValue result;
    if (stack.size() == 1) {
        // A single value is passed on whole, so an argument that is just "$name" can hand its
        // function the property's object and not merely its text.
        result = std::move(stack.back());
    } else if (stack.size() > 1) {
        // Values left side by side without an operator are joined with nothing between them: the
        // tokens a and b give "ab".
        std::string joined;
        for (const TextValue& value : stack) joined += value.str();
        result = TextValue(std::move(joined));
    }
    // Drop the objects the arrays still hold.
    rpn.clear();
    stack.clear();
    return result;
}

void TextPreprocessor::setProperty(const std::string& name, engine::Dictionary* value) {
    // Storing null means removing, so the dictionary never receives a null object.
    if (!value) {
        removeProperty(name);
        return;
    }
    properties(_extProperties)->setObject(value, normalisedName(name));
}

void TextPreprocessor::setProperty(const std::string& name, const std::string& value) {
    engine::Dictionary* all = properties(_extProperties);
    const bool plain = plainName(name);
    const std::string normalised = plain ? std::string() : normalisedName(name);
    // Refers to the caller's string when that is already normalised, which spares a copy on the
    // frequent path.
    const std::string& key = plain ? name : normalised;
    // A property set again (a count, before each text that shows it) reuses its string object when the
    // table is its only holder.
    auto* held = engine::String::of(all->objectForKey(key));
    if (held && held->getReferenceCount() == 1) {
        held->setString(value);
        return;
    }
    // When the old string has other holders it is replaced and not changed, so they keep the text
    // they had.
    all->setObject(engine::String::create(value), key);
}

// This overload is needed for string literals: without it a `const char*` would convert to bool in
// preference to std::string, and the property would be stored as "1". Null is stored as the empty
// string.
void TextPreprocessor::setProperty(const std::string& name, const char* value) {
    setProperty(name, std::string(value ? value : ""));
}

void TextPreprocessor::setProperty(const std::string& name, int value) {
    setProperty(name, Utils::intToStr(value));
}

void TextPreprocessor::setProperty(const std::string& name, bool value) {
    setProperty(name, Utils::boolToStr(value));
}

void TextPreprocessor::setProperty(const std::string& name, float value) {
    setProperty(name, Utils::floatToStr(value));
}

void TextPreprocessor::removeProperty(const std::string& name) {
    // Removing before anything was stored does not create the table.
    if (_extProperties) _extProperties->removeObjectForKey(normalisedName(name));
}

// The lookup uses the shared property table whatever context is passed. Capitals are folded, but a
// "-" is kept, unlike on storing, so a name has to be asked for without its dashes.
engine::Ref* TextPreprocessor::findProperty(engine::Dictionary*, const std::string& name) {
    if (!_extProperties || _extProperties->count() == 0) return nullptr;
    for (char c : name)
        if (c >= 'A' && c <= 'Z') return _extProperties->objectForKey(lowerAscii(name));
    return _extProperties->objectForKey(name);
}

std::string TextPreprocessor::refToString(engine::Ref* object) {
    auto* string = engine::String::of(object);
    return string ? string->getString() : std::string();
}

engine::Dictionary* TextPreprocessor::refToDict(engine::Ref* object) {
    // Gives null both for null and for an object of another type, so callers need a single check.
    return dynamic_cast<engine::Dictionary*>(object);
}

bool TextPreprocessor::isDelim(const TokenItem* token, const char* text) {
    // A null token, as the parser returns at its end, is simply no match. The type is tested too,
    // so a word that happens to read "{" does not open an expression.
    return token && token->getType() == TokenItem::DELIMITER && isText(token->getBody(), text);
}

bool TextPreprocessor::isWord(const TokenItem* token, const char* text) {
    return token && token->getType() == TokenItem::WORD && isText(token->getBody(), text);
}

std::string TextPreprocessor::evaluate(const Argument& tokens, engine::Dictionary* context,
                                       Converter converter) {
    // The value is a temporary, so its text is taken out of it instead of being copied.
    return calcRPN(tokens, context, converter).takeStr();
}
