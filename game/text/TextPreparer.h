#pragma once

#include <string>

// What prepares a looked-up table text (the text language's mediator is it, registered under
// `kMediatorName`), so the text tables need nothing of the language's evaluator. Main thread only.
class TextPreparer {
public:
    static constexpr const char* kMediatorName = "TextPreprocessorMediator";

    virtual ~TextPreparer() = default;
    // The prepared text (see TextPreprocessorMediator::exec).
    virtual std::string exec(const std::string& text) = 0;
};
