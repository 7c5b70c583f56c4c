/*
 * Turns a raw table text into its displayed form. A plain "{...}" expression goes straight to the
 * evaluator; other texts first pass through escapeText, which resolves "#{...}" references against
 * TextUtil's table, and are then returned literally or evaluated. escape calls itself for each
 * referenced text, and one byte budget is shared by the whole recursion.
 */
#include "game/text/TextPreprocessorMediator.h"

#include <vector>

#include "engine/base/Values.h"
#include "game/text/TextPatterns.h"
#include "game/text/TextPreprocessor.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"

namespace {

// True when `text` holds "@{" or "#{".
bool hasReference(const std::string& text) {
    // Starting at 1 keeps text[at - 1] in range; a brace at index 0 has no sign before it.
    for (size_t at = text.find('{', 1); at != std::string::npos; at = text.find('{', at + 1))
        if (text[at - 1] == '@' || text[at - 1] == '#') return true;
    return false;
}

}  // namespace

TextPreprocessorMediator::TextPreprocessorMediator()
    : Mediator(NAME()), _context(engine::Dictionary::create()) {
    _context->retain();
}

TextPreprocessorMediator::~TextPreprocessorMediator() {
    _context->release();
}

void TextPreprocessorMediator::onRegister() {
    TextPreprocessor::getInstance();
}

void TextPreprocessorMediator::onRemove() {
    TextPreprocessor::destroy();
}

std::string TextPreprocessorMediator::exec(const std::string& text) {
    // The common table text: an expression with no reference and no "~": evaluated as it stands, uncopied.
    if (!text.empty() && text[0] == '{' && text.back() != '~' && !hasReference(text))
        return TextPreprocessor::getInstance()->exec(text, _context);
    bool preprocess = true;
    std::string prepared = escapeText(text, preprocess);
    if (!preprocess) return prepared;
    // This tests the expanded text, so a reference that expands to "{...}" is not wrapped again,
    // while "Gold" becomes "{= Gold}".
    if (prepared.empty() || prepared[0] != '{') prepared = "{= " + prepared + "}";
    return TextPreprocessor::getInstance()->exec(std::move(prepared), _context);
}

std::string TextPreprocessorMediator::escapeText(const std::string& text, bool& preprocess) {
    size_t budget = MAX_REFERENCE_BYTES;
    return escape(text, preprocess, 0, budget);
}

std::string TextPreprocessorMediator::escape(const std::string& text, bool& preprocess, int depth,
                                             size_t& budget) {
    std::string work;
    if (text.size() >= 2 && text.front() == '~' && text.back() == '~') {
        work = text.substr(1, text.size() - 2);
        preprocess = false;
    } else if (text == "~") {
        preprocess = false;
    } else {
        work = text;
    }
    if (!hasReference(work)) return work;

    std::string result;
    size_t copied = 0;
    ReferenceMatch match;
    // The names of one reference; used up before the referenced text is escaped in turn, so one array
    // serves every depth (main thread only).
    static std::vector<std::string> parts;
    while (TextPatterns::findReference(work, copied, match)) {
        result.append(work, copied, match.start - copied);
        copied = match.end;
        if (match.sign == '@') {
            result.append(work, match.start, match.end - match.start);
            continue;
        }
        parts.clear();
        Utils::split(match.body.str(work), ',', parts);
        // copied is already past the reference, so continuing here drops it from the result.
        if (parts.size() < 3 || depth >= MAX_REFERENCE_DEPTH || budget == 0) continue;
        const std::string referenced = TextUtil::getInstance()->getText(parts[0], parts[1], parts[2]);
        // An oversized text zeroes the budget, so later references are dropped too: after 60000 of
        // 65536 bytes, a 6000-byte text is refused, and so is a 10-byte one after it.
        if (referenced.size() > budget) {
            budget = 0;
            continue;
        }
        budget -= referenced.size();
        // A referenced "~...~" text loses its marks, but its cleared flag stays here, so it does
        // not switch off evaluation of the text that refers to it.
        bool ownFlag = true;
        result += escape(referenced, ownFlag, depth + 1, budget);
    }
    result.append(work, copied, std::string::npos);
    return result;
}

void TextPreprocessorMediator::setProperty(const std::string& name, int value) {
    TextPreprocessor::setProperty(name, value);
}
