/*
 * Holds the current language's texts as nested maps of section, group and key, and turns them into
 * display strings. The first getInstance call picks a language code, from the stored setting or
 * else the device, and loads its JSON table; switching language stores the new code and runs the
 * same init again. The makeText overloads with arguments look a text up, substitute the arguments
 * and pass the result to prepare, which hands it to the registered preparer. Widgets of loaded
 * layouts reach makeText through the hook installed in init.
 */
#include "game/text/TextUtil.h"

#include <cstdarg>

#include <rapidjson/document.h>

#include "engine/app/Application.h"
#include "engine/base/Math.h"
#include "engine/io/FileUtils.h"
#include "engine/io/JsonDepth.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/core/Mediator.h"
#include "game/core/Proxy.h"
#include "game/text/LanguageSetting.h"
#include "game/text/TextPreparer.h"
#include "game/util/Utils.h"

const char* const TextUtil::DEF_LANGUAGE = "en";
TextUtil* TextUtil::s_instance = nullptr;

namespace {

// Null when no such proxy is registered or it has another type; callers then go on without a
// stored language.
LanguageSetting* languageSetting() {
    return dynamic_cast<LanguageSetting*>(Facade::getInstance()->retrieveProxy(LanguageSetting::kProxyName));
}

std::string tablePath(const std::string& code) {
    const std::string inFolder = "texts/text_" + code + ".json";
    if (engine::FileUtils::getInstance()->isFileExist(inFolder)) return inFolder;
    return "text_" + code + ".json";
}

std::string deviceLanguageCode() {
    const engine::Application* application = engine::Application::getInstance();
    if (!application) return TextUtil::DEF_LANGUAGE;
    switch (application->getCurrentLanguage()) {
        case engine::LanguageType::English:
            return "en";
        case engine::LanguageType::French:
            return "fr";
        case engine::LanguageType::German:
            return "de";
        // Ukrainian devices share the Russian table.
        case engine::LanguageType::Russian:
        case engine::LanguageType::Ukrainian:
            return "ru";
        default:
            return TextUtil::DEF_LANGUAGE;
    }
}

std::string vformatText(const std::string& text, va_list args) {
    std::string out;
    Utils::strFormat(text, args, out);
    return out;
}

}  // namespace

TextUtil* TextUtil::getInstance() {
    if (!s_instance) {
        // s_instance is set before init runs, so a getInstance call made during loading returns
        // this object and does not start a second one.
        s_instance = new TextUtil();
        s_instance->init();
    }
    return s_instance;
}

void TextUtil::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

TextUtil::TextUtil() : languages{"ru", "en"} {}

void TextUtil::init() {
    // The hook captures no object and asks getInstance on each call, so it stays usable after
    // destroyInstance.
    engine::ui::LayoutLoader::setTextWidgetHook(
        [](engine::ui::Text* widget) { getInstance()->makeText(widget); });
    loadLanguage(getLanguageCode());
}

std::string TextUtil::getLanguageCode() {
    LanguageSetting* setting = languageSetting();
    std::string code = setting ? setting->getLanguageCode() : std::string();
    if (code.empty()) {
        code = deviceLanguageCode();
        // The device's code is stored before the table check below. A "fr" device without a French
        // table keeps "fr" in the setting while this returns "en".
        if (setting) setting->storeLanguageCode(code);
    }
    if (!code.empty() && engine::FileUtils::getInstance()->isFileExist("text_" + code + ".json")) return code;
    return DEF_LANGUAGE;
}

void TextUtil::setNextLanguageCode() {
    LanguageSetting* setting = languageSetting();
    const std::string current = setting ? setting->getLanguageCode() : std::string();
    // An unlisted code leaves index at 2, so the step below gives (2 + 1) % 2 = 1, "en". From "ru"
    // (0) it goes to "en", and from "en" (1) it wraps round to "ru".
    size_t index = languages.size();
    for (size_t i = 0; i < languages.size(); ++i)
        if (languages[i] == current) index = i;
    const std::string& next = languages[(index + 1) % languages.size()];
    if (setting) setting->storeLanguageCode(next);
    // init reads the code back from the setting, so the store has to come first.
    init();
}

bool TextUtil::loadLanguage(const std::string& code) {
    return loadFile(tablePath(code));
}

bool TextUtil::loadFile(const std::string& path) {
    return loadTable(engine::FileUtils::getInstance()->getStringFromFile(path));
}

bool TextUtil::loadTable(const std::string& json) {
    rapidjson::Document document;
    if (json.empty() || !engine::readJson(document, json) || !document.IsObject()) return false;
    // The new table is built aside and moved in only at the end, so a failed load leaves the old
    // texts in place.
    Table table;
    for (const auto& section : document.GetObject()) {
        if (!section.value.IsObject()) continue;
        auto inserted =
            table.emplace(std::string(section.name.GetString(), section.name.GetStringLength()), Section());
        // A repeated section is skipped whole, not merged: groups found only in its second
        // occurrence are lost. The same holds for groups below.
        if (!inserted.second) continue;
        for (const auto& group : section.value.GetObject()) {
            if (!group.value.IsObject()) continue;
            auto groupInserted = inserted.first->second.emplace(
                std::string(group.name.GetString(), group.name.GetStringLength()), Group());
            if (!groupInserted.second) continue;
            for (const auto& entry : group.value.GetObject()) {
                if (!entry.value.IsString()) continue;
                groupInserted.first->second.emplace(
                    std::string(entry.name.GetString(), entry.name.GetStringLength()),
                    std::string(entry.value.GetString(), entry.value.GetStringLength()));
            }
        }
    }
    // This frees the old table's nodes, so a Group reference obtained from getText earlier must
    // not be used after a reload.
    texts = std::move(table);
    return true;
}

TextUtil::Group& TextUtil::getText(const std::string& section, const std::string& group) {
    // operator[] inserts what is missing, so even a failed lookup can grow the table that getTable
    // shows.
    return texts[section][group];
}

TextUtil::Group& TextUtil::getText(const std::string& section, int group) {
    return getText(section, Utils::intToStr(group));
}

std::string TextUtil::getText(const std::string& section, const std::string& group, const std::string& key) {
    const Group& entries = getText(section, group);
    // find, unlike operator[], adds no entry for an unknown key.
    const auto found = entries.find(key);
    return found == entries.end() ? std::string() : found->second;
}

std::string TextUtil::getText(const std::string& section, int group, const std::string& key) {
    return getText(section, Utils::intToStr(group), key);
}

std::string TextUtil::getContainerByKeyValue(const std::string& section, const std::string& key,
                                             const std::string& value) {
    // Groups are visited in string order, so among numbered groups "10" comes before "2".
    for (const auto& group : texts[section]) {
        const auto found = group.second.find(key);
        if (found != group.second.end() && found->second == value) return group.first;
    }
    return std::string();
}

void TextUtil::getContainersByKeyValue(const std::string& section, const std::string& key,
                                       const std::string& value, std::vector<std::string>& out) {
    out.clear();
    for (const auto& group : texts[section]) {
        const auto found = group.second.find(key);
        if (found != group.second.end() && found->second == value) out.push_back(group.first);
    }
}

void TextUtil::getContainersByKey(const std::string& section, const std::string& key,
                                  std::vector<std::string>& out) {
    out.clear();
    // Only the key's presence counts; a group whose text under it is empty is listed too.
    for (const auto& group : texts[section])
        if (group.second.count(key)) out.push_back(group.first);
}

std::string TextUtil::prepare(const std::string& text) {
    // The preparer is looked up on every call, so registering or removing it takes effect with the
    // next text.
    auto* preparer =
        dynamic_cast<TextPreparer*>(Facade::getInstance()->retrieveMediator(TextPreparer::kMediatorName));
    return preparer ? preparer->exec(text) : text;
}

std::string TextUtil::makeText(const char* joinedKey, ...) {
    std::vector<std::string> parts;
    Utils::split(joinedKey ? joinedKey : "", ',', parts);
    // Returning before va_start leaves no argument list open.
    if (parts.size() < 3) return std::string();
    va_list args;
    va_start(args, joinedKey);
    // Arguments go in before prepare, so the evaluator sees their values and not the "%d" marks.
    std::string text = vformatText(getText(parts[0], parts[1], parts[2]), args);
    va_end(args);
    return prepare(text);
}

std::string TextUtil::makeText(const char* section, const char* group, const char* key, ...) {
    va_list args;
    va_start(args, key);
    // Null names are read as "", because building a std::string from a null pointer is undefined.
    std::string text = vformatText(getText(section ? section : "", group ? group : "", key ? key : ""), args);
    va_end(args);
    return prepare(text);
}

std::string TextUtil::makeText(const char* section, int group, const char* key, ...) {
    va_list args;
    va_start(args, key);
    std::string text = vformatText(getText(section ? section : "", group, key ? key : ""), args);
    va_end(args);
    return prepare(text);
}

void TextUtil::makeText(engine::ui::Text* widget) {
    if (!widget) return;
    std::vector<std::string> entries;
    Utils::split(widget->getCustomProperty(), ';', entries);
    for (const std::string& entry : entries) {
        // At least three characters are needed, or size() - 3 below would wrap round to a huge
        // count.
        if (entry.size() < 3 || (entry[0] != 'T' && entry[0] != 'G')) continue;
        std::vector<std::string> parts;
        // Cuts off the letter, the opening bracket and the last character: "T[a,b,c]" has 8
        // characters, so substr(2, 5) gives "a,b,c".
        Utils::split(entry.substr(2, entry.size() - 3), ',', parts);
        if (entry[0] == 'T' && parts.size() >= 3) {
            // With several "T" entries the last one wins, as each sets the whole string.
            widget->setString(prepare(getText(parts[0], parts[1], parts[2])));
        } else if (entry[0] == 'G' && parts.size() == 4) {
            // Only the low eight bits are kept, so 300 becomes 44 and -1 becomes 255 instead of
            // being clamped.
            auto channel = [&](size_t i) { return static_cast<uint8_t>(Utils::strToInt(parts[i]) & 0xFF); };
            widget->enableGlow(engine::Color4B(channel(0), channel(1), channel(2), channel(3)));
        }
    }
}
