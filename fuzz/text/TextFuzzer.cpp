// Feeds arbitrary texts and text tables through the whole preparation of a text: table loading, escaping
// and references, wrapping, evaluation, the functions and the formatter. Short inputs are also checked
// against std::regex for the three hand-written matchers.
//
// Input: a table file and a text separated by the first zero byte (no zero byte: the whole input is the
// text, with a small fixed table). Seed inputs are in fuzz/text/seeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "engine/base/Ref.h"
#include "game/core/Facade.h"
#include "game/text/Formatter.h"
#include "game/text/TextPatterns.h"
#include "game/text/TextPreprocessor.h"
#include "game/text/TextPreprocessorMediator.h"
#include "game/text/TextUtil.h"

namespace {

const char* const kTable = R"({"t": {"g": {"a": "~A~", "self": "#{t,g,self}x", "expr": "{= 1+2}"}},
  "ui": {"common": {"distance_km": "km", "distance_m": "m", "distance_sm": "cm"}}})";

// std::regex backtracks recursively, so only short subjects are compared.
constexpr size_t kMaxRegexSubject = 48;

void checkMatchers(const std::string& s) {
    static const std::regex conversions(Formatter::MAIN_REGEXP);
    static const std::regex condition(Formatter::LEXP_REGEXP);
    static const std::regex reference("(@|#)\\{(.[^\\{]+)\\}");
    ConversionMatch m;
    size_t from = 0;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), conversions); it != std::sregex_iterator();
         ++it) {
        if (!TextPatterns::findConversion(s, from, m) || m.start != size_t(it->position(0)) ||
            m.end != size_t(it->position(0) + it->length(0)) || m.width.matched != (*it)[8].matched ||
            m.padding.matched != (*it)[11].matched || m.alignment.matched != (*it)[9].matched ||
            m.precision.length != size_t((*it)[13].length()))
            std::abort();
        from = m.end;
    }
    if (TextPatterns::findConversion(s, from, m)) std::abort();

    ConditionMatch c;
    std::smatch cm;
    const bool regexCondition = std::regex_match(s, cm, condition);
    if (regexCondition != TextPatterns::matchCondition(s, c)) std::abort();
    if (regexCondition &&
        (c.thenText.length != size_t(cm[6].length()) || c.elseText.matched != cm[8].matched))
        std::abort();

    ReferenceMatch r;
    from = 0;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), reference); it != std::sregex_iterator(); ++it) {
        if (!TextPatterns::findReference(s, from, r) || r.start != size_t(it->position(0)) ||
            r.end != size_t(it->position(0) + it->length(0)))
            std::abort();
        from = r.end;
    }
    if (TextPatterns::findReference(s, from, r)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TextPreprocessorMediator* mediator = [] {
        auto* created = new TextPreprocessorMediator();
        Facade::getInstance()->registerMediator(created);
        return created;
    }();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string text = zero == std::string::npos ? input : input.substr(zero + 1);
    TextUtil* texts = TextUtil::getInstance();
    if (zero == std::string::npos || !texts->loadTable(input.substr(0, zero))) texts->loadTable(kTable);

    srand48(1);
    TextPreprocessor::setProperty("p", text);
    TextPreprocessor::setProperty("locale", size % 2 ? "ru" : "en");
    mediator->exec(text);
    Formatter::format(text, {"1", "two", "-3.5"});
    // Every text of the table goes through the preparation as the game would show it.
    int budget = 64;
    for (const auto& section : TextUtil::Table(texts->getTable()))
        for (const auto& group : section.second)
            for (const auto& entry : group.second)
                if (budget-- > 0) mediator->exec(entry.second);
    if (text.size() <= kMaxRegexSubject) checkMatchers(text);
    engine::AutoreleasePool::shared().drain();
    return 0;
}
