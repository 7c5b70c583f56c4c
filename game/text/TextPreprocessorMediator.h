#pragma once

#include <string>

#include "game/core/Mediator.h"
#include "game/text/TextPreparer.h"

namespace engine {
class Dictionary;
}

// The entry point of the text language: prepares a table text (escaping and references, wrapping, then
// evaluation). Registered by the main scene command; while it is registered `TextUtil::makeText` prepares
// every text through it. Create with new (autoreleased); main thread only.
//
// References ("#{section,group,key}") are expanded at most MAX_REFERENCE_DEPTH levels deep, and at most
// MAX_REFERENCE_BYTES of referenced text are put in per prepared text; a reference beyond either limit
// reads as the empty text, so a text that refers to itself ends.
class TextPreprocessorMediator : public Mediator, public TextPreparer {
public:
    static const char* NAME() { return kMediatorName; }
    static constexpr int MAX_REFERENCE_DEPTH = 8;
    static constexpr size_t MAX_REFERENCE_BYTES = 1u << 16;

    TextPreprocessorMediator();
    ~TextPreprocessorMediator() override;

    // Fills the language's tables.
    void onRegister() override;
    // Deletes the evaluator's instance (its tables stay).
    void onRemove() override;

    // The prepared text: "~text~" literally (references still expanded), anything else evaluated, wrapped
    // as a call of "=" unless it begins with "{".
    std::string exec(const std::string& text) override;
    // Strips a "~...~" text's marks (clearing `preprocess`) and expands its "#{...}" references.
    std::string escapeText(const std::string& text, bool& preprocess);
    // Stores an int property for "$name" words.
    void setProperty(const std::string& name, int value);

private:
    std::string escape(const std::string& text, bool& preprocess, int depth, size_t& budget);

    // The always-empty context handed to the evaluator (retained).
    engine::Dictionary* _context;
};
