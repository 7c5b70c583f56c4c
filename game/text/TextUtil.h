#pragma once

#include <map>
#include <string>
#include <vector>

namespace engine::ui {
class Text;
}

// The text table of the current language: chooses the language, loads "texts/text_<code>.json", answers
// lookups by section, group and key, and prepares looked-up texts (argument substitution, then the text
// language when TextPreprocessorMediator is registered). One instance per process; main thread only.
class TextUtil {
public:
    using Group = std::map<std::string, std::string>;
    using Section = std::map<std::string, Group>;
    using Table = std::map<std::string, Section>;

    // The language used when no other can be: "en".
    static const char* const DEF_LANGUAGE;

    // The instance, created and loaded on first call.
    static TextUtil* getInstance();
    // Deletes the instance; the next getInstance creates and loads a new one.
    static void destroyInstance();

    // Installs the layout loader's text hook (every text widget of a loaded layout goes through
    // makeText(widget)), chooses the language and (re)loads its table.
    void init();
    // The language to use: the stored setting, or the device language (stored and saved on first use);
    // DEF_LANGUAGE when the package has no table for it.
    std::string getLanguageCode();
    // Switches to the next language of `languages`, stores and saves it, and reloads.
    void setNextLanguageCode();
    // Loads the package table of `code` ("texts/text_<code>.json", else "text_<code>.json"); false (the
    // previous table kept) when it is missing or not a JSON object.
    bool loadLanguage(const std::string& code);
    // Loads a table file found by the engine's file search; false (the previous table kept) on failure.
    bool loadFile(const std::string& path);
    // Replaces the table with the JSON text `json`; false (the previous table kept) unless it is an object.
    // Repeated names keep their first occurrence; non-object groups and non-string texts are skipped.
    bool loadTable(const std::string& json);

    // The group's key-to-text map (borrowed); a missing section or group is created empty.
    Group& getText(const std::string& section, const std::string& group);
    Group& getText(const std::string& section, int group);
    // The text, or "" when absent (a missing section or group is created empty on the way).
    std::string getText(const std::string& section, const std::string& group, const std::string& key);
    std::string getText(const std::string& section, int group, const std::string& key);

    // The first group of `section` (in name order) whose text under `key` equals `value`; "" when none.
    std::string getContainerByKeyValue(const std::string& section, const std::string& key,
                                       const std::string& value);
    // Clears `out`, then lists every group of `section` whose text under `key` equals `value`, in name order.
    void getContainersByKeyValue(const std::string& section, const std::string& key, const std::string& value,
                                 std::vector<std::string>& out);
    // Clears `out`, then lists every group of `section` that has `key`, in name order.
    void getContainersByKey(const std::string& section, const std::string& key,
                            std::vector<std::string>& out);

    // The prepared text of "section,group,key" (parts past the third ignored; "" with fewer than three),
    // with "%d" (int), "%f" (double) and "%t" (double, as a time) replaced by the arguments in order.
    std::string makeText(const char* joinedKey, ...);
    // The same from the three names.
    std::string makeText(const char* section, const char* group, const char* key, ...);
    // The same with a numbered group.
    std::string makeText(const char* section, int group, const char* key, ...);
    // Applies the widget's custom property: a "T[section,group,key]" entry sets its prepared text (no
    // argument step), a "G[r,g,b,a]" entry its glow colour; entries are separated by ";". `widget` is
    // borrowed.
    void makeText(engine::ui::Text* widget);

    // A looked-up text prepared by TextPreprocessorMediator when it is registered (else unchanged), without
    // argument substitution: for callers that pass no arguments, so a stray "%d" in a table text never reads
    // an argument that is not there.
    std::string prepare(const std::string& text);

    // The language codes in switching order ("ru", "en").
    const std::vector<std::string>& getLanguages() const { return languages; }
    // The loaded table (borrowed).
    const Table& getTable() const { return texts; }

private:
    TextUtil();

    std::vector<std::string> languages;
    Table texts;

    static TextUtil* s_instance;
};
