// pendula-tool text: the text language, headless: evaluate a text as the game would show it, or run the
// formatter on its own.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/base/ArgumentCursor.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "game/core/Facade.h"
#include "game/text/Formatter.h"
#include "game/text/TextPreprocessor.h"
#include "game/text/TextPreprocessorMediator.h"
#include "game/text/TextUtil.h"
#include "tools/ToolCommand.h"

namespace {

// Declared ahead because kText holds its address and the definition uses kText to report usage
// errors. It sends eval to evaluate(), which sets up the game's text objects and tears them down
// through finish(), and format to format(), which needs none of them.
int runText(const std::vector<std::string>& arguments);

const tool::ToolCommand kText{
    "text", "evaluate a text of the text language, or run the formatter",
    "usage: pendula-tool text eval [--lang CODE] [--prop NAME=VALUE]... [--table FILE] TEXT\n"
    "       pendula-tool text format FORMAT VALUE...\n"
    "\n"
    "eval    prints what the game shows for TEXT (a table text: \"~...~\" literal, references\n"
    "        \"#{section,group,key}\", expressions in braces). The table is the package's table of\n"
    "        the language CODE (default: en), or FILE. --lang also sets the property \"locale\" that\n"
    "        the plural rules read; --prop sets a property read by \"$NAME\" words.\n"
    "format  prints FORMAT with its conversions filled with the VALUEs.\n"
    "\n"
    "Exit codes: 0 ok, 1 bad input (a table file that is not a JSON object), 2 bad usage.",
    runText};
PENDULA_TOOL_COMMAND(text, kText);

int badInput(const std::string& message) {
    std::fprintf(stderr, "pendula-tool text: %s\n", message.c_str());
    return tool::kExitBadInput;
}

// Releases the facade and the tables before the process ends, so nothing outlives its owners.
int finish(int code) {
    TextUtil::destroyInstance();
    Facade::destroyInstance();
    engine::AutoreleasePool::shared().drain();
    return code;
}

int evaluate(std::vector<std::string> args) {
    std::string language;
    std::string tableFile;
    std::vector<std::pair<std::string, std::string>> properties;
    std::string text;
    // A flag of its own, since an empty TEXT is a valid argument and text.empty() could not tell
    // it from a missing one.
    bool haveText = false;
    for (engine::ArgumentCursor cursor(args); cursor.next();) {
        const std::string& arg = cursor.current();
        if (arg == "--lang" || arg == "--table" || arg == "--prop") {
            std::string value;
            if (!cursor.value(value)) return tool::usageError(kText, arg + " needs a value");
            if (arg == "--lang") language = value;
            if (arg == "--table") tableFile = value;
            if (arg == "--prop") {
                // Splits at the first equals sign, so a=b=c sets a to "b=c" and a= sets an empty
                // value. With nothing before the sign there is no name, and the argument is
                // refused.
                const size_t equals = value.find('=');
                if (equals == std::string::npos || equals == 0)
                    return tool::usageError(kText, "--prop needs NAME=VALUE, got '" + value + "'");
                properties.emplace_back(value.substr(0, equals), value.substr(equals + 1));
            }
        } else if (!haveText) {
            text = arg;
            haveText = true;
        } else {
            return tool::usageError(kText, "more than one TEXT (quote the text as one argument)");
        }
    }
    if (!haveText) return tool::usageError(kText, "missing TEXT");

    auto* files = engine::FileUtils::getInstance();
    // The root and search path are set before TextUtil is first used, so its tables are looked up
    // in the package.
    files->setResourceRoot(tool::packageDirectory());
    files->addSearchPath("texts");
    Facade::getInstance()->registerMediator(new TextPreprocessorMediator());
    TextUtil* texts = TextUtil::getInstance();
    if (!language.empty()) {
        TextPreprocessor::setProperty("locale", language);
        texts->loadLanguage(language);
    }
    // Loaded after the language, so with both options the file is applied on top of whatever
    // --lang has loaded.
    if (!tableFile.empty()) {
        std::ifstream file(tableFile, std::ios::binary);
        if (!file) return finish(badInput("cannot read " + tableFile));
        std::ostringstream content;
        content << file.rdbuf();
        if (!texts->loadTable(content.str()))
            return finish(badInput(tableFile + " is not a text table (a JSON object)"));
    }
    // Applied after --lang has set "locale", so --prop locale=CODE has the last word, wherever it
    // stood on the command line.
    for (const auto& property : properties) TextPreprocessor::setProperty(property.first, property.second);
    // The downcast relies on the mediator registered above under this name.
    auto* mediator = static_cast<TextPreprocessorMediator*>(
        Facade::getInstance()->retrieveMediator(TextPreprocessorMediator::NAME()));
    // The result has to be printed before finish() destroys the facade and the text tables.
    std::printf("%s\n", mediator->exec(text).c_str());
    return finish(tool::kExitOk);
}

int format(const std::vector<std::string>& args) {
    if (args.empty()) return tool::usageError(kText, "missing FORMAT");
    // Every value is built from a string, never from a number. FORMAT alone is allowed and gives
    // an empty list.
    const std::vector<TextValue> values(args.begin() + 1, args.end());
    std::printf("%s\n", Formatter::format(args[0], values).c_str());
    // The pool is all there is to clean up here, because this path creates neither the facade nor
    // TextUtil.
    engine::AutoreleasePool::shared().drain();
    return tool::kExitOk;
}

int runText(const std::vector<std::string>& args) {
    if (args.empty()) return tool::usageError(kText, "missing action");
    // Drops the action name, so both functions see their own arguments from index 0. The check for
    // empty args above keeps begin() + 1 in range.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "eval") return evaluate(rest);
    if (args[0] == "format") return format(rest);
    return tool::usageError(kText, "unknown action '" + args[0] + "'");
}

}  // namespace
