/*
 * Checks the English and Russian tables in content/texts against the keys the game needs and
 * against what the text language makes of them. The first test gathers keys from a fixed list, the
 * layouts and the sources under game/, then looks each up in both tables. The other two run each
 * entry through the fixture's mediator and inspect the result, the last one once per pointer kind.
 * A table must be loaded before keysOf or run is used, since both work from the shared TextUtil
 * instance.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/text/TextFixture.h"

// The game's own text tables: both languages hold every text the game looks up, and every text prepares to
// what a player should read.

namespace {

// A file that cannot be opened gives an empty string here, with no error of its own.
std::string readTable(const char* code) {
    std::ifstream file(std::string(PENDULA_SOURCE_DIR) + "/content/texts/text_" + code + ".json");
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Every "section,group,key" that a layout's text widgets name in a "T[...]" entry of their custom property.
std::set<std::string> layoutTextKeys() {
    std::set<std::string> keys;
    // Group 1 is the property's value up to the next quote, so a value with an escaped quote would
    // be cut there.
    const std::regex property("\"customProperty\"\\s*:\\s*\"([^\"]*)\"");
    // The "." after T stands for the bracket, and a key's third part ends at a comma, semicolon or
    // bracket. "A;T[ZRK,match,you,x];B" gives "ZRK,match,you"; the trailing part swallows ",x]"
    // but leaves the semicolon, which the next entry needs as its start.
    const std::regex entry("(?:^|;)T.([^,;]+,[^,;]+,[^,;\\]]+)[^;]*");
    for (const auto& file :
         std::filesystem::directory_iterator(std::string(PENDULA_SOURCE_DIR) + "/content/layouts")) {
        if (file.path().extension() != ".csb") continue;
        std::ifstream in(file.path());
        std::ostringstream content;
        content << in.rdbuf();
        // The regex iterators and their matches point into this string, so it has to be a named
        // object that outlives the loop; the same holds for the value below.
        const std::string text = content.str();
        for (std::sregex_iterator p(text.begin(), text.end(), property), end; p != end; ++p) {
            const std::string value = (*p)[1];
            for (std::sregex_iterator e(value.begin(), value.end(), entry); e != end; ++e)
                keys.insert((*e)[1]);
        }
    }
    return keys;
}

// Every "ZRK,group,key" or "ui,group,key" string the game's sources name.
std::set<std::string> sourceTextKeys() {
    std::set<std::string> keys;
    // The whole literal must be a key. A prefix such as "ZRK,level," has nothing before its
    // closing quote and is passed over, so keys put together at run time have to be listed by hand
    // in the test.
    const std::regex literal("\"((?:ZRK|ui),[A-Za-z0-9_]+,[A-Za-z0-9_]+)\"");
    for (const auto& file :
         std::filesystem::recursive_directory_iterator(std::string(PENDULA_SOURCE_DIR) + "/game")) {
        const std::string extension = file.path().extension().string();
        if (extension != ".cpp" && extension != ".h") continue;
        std::ifstream in(file.path());
        std::ostringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m)
            keys.insert((*m)[1]);
    }
    return keys;
}

// Joins the three levels of the table into the same "section,group,key" form the two collectors
// produce, so the sets can be compared directly.
std::set<std::string> keysOf(const TextUtil::Table& table) {
    std::set<std::string> keys;
    for (const auto& section : table)
        for (const auto& group : section.second)
            for (const auto& entry : group.second)
                keys.insert(section.first + "," + group.first + "," + entry.first);
    return keys;
}

using ContentTables = TextFixture;

TEST_F(ContentTables, BothLanguagesHoldEveryTextTheGameLooksUp) {
    std::set<std::string> required = {
        "ZRK,err,need_conn",     "ZRK,err,name_exst",    "ZRK,ui,play",
        "ZRK,ui,cancel",         "ZRK,ui,local_run",     "ZRK,ui,search",
        "ui,common,distance_km", "ui,common,distance_m", "ui,common,distance_sm"};
    // These loops supply keys that share a prefix and differ in their last part; a new task or
    // level needs its bound raised here.
    for (const char* key : {"rings", "gold", "name", "lvl", "level_name", "top", "server", "home",
                            "inventory", "store", "ratings", "settings"})
        required.insert(std::string("ZRK,tutor,") + key);
    for (int task = 0; task <= 6; ++task) required.insert("ZRK,game_tutor," + std::to_string(task));
    required.insert("ZRK,game_tutor,done");
    // One name per page of the main menu: a page per entry of the rating table.
    for (int level = 0; level <= 12; ++level) required.insert("ZRK,level," + std::to_string(level));
    const std::set<std::string> fromLayouts = layoutTextKeys();
    // A known key must turn up, otherwise a pattern or folder that matched nothing would add no
    // requirements and the test would pass without checking them.
    EXPECT_TRUE(fromLayouts.count("ZRK,match,you")) << "the layouts' text entries were not found";
    required.insert(fromLayouts.begin(), fromLayouts.end());
    const std::set<std::string> fromSources = sourceTextKeys();
    EXPECT_TRUE(fromSources.count("ZRK,err,need_conn")) << "the sources' text keys were not found";
    required.insert(fromSources.begin(), fromSources.end());

    // Filled by the first language and compared with the second, so a key present in just one
    // table fails even when nothing requires it.
    std::set<std::string> english;
    for (const char* code : {"en", "ru"}) {
        loadTable(readTable(code));
        const std::set<std::string> keys = keysOf(TextUtil::getInstance()->getTable());
        for (const std::string& key : required) EXPECT_TRUE(keys.count(key)) << code << ": " << key;
        if (english.empty())
            english = keys;
        else
            EXPECT_EQ(keys, english) << "the tables hold different keys";
    }
}

TEST_F(ContentTables, EveryTextPreparesToReadableText) {
    for (const char* code : {"en", "ru"}) {
        loadTable(readTable(code));
        const TextUtil::Table table = TextUtil::getInstance()->getTable();
        for (const auto& section : table)
            for (const auto& group : section.second)
                for (const auto& entry : group.second) {
                    const std::string shown = run(entry.second);
                    const std::string where = std::string(code) + ": " + entry.second;
                    EXPECT_FALSE(shown.empty()) << where;
                    // These characters belong to the text language. One left in the result points
                    // to a stray or unclosed mark, as "{= `x`}}tail" prepares to "x}tail".
                    EXPECT_EQ(shown.find_first_of("{}`~"), std::string::npos) << where;
                    // A sentence whose spaces vanished was written without its "~" marks.
                    if (entry.second.find(' ') != std::string::npos) {
                        EXPECT_NE(shown.find(' '), std::string::npos) << where;
                    }
                }
    }
}

// With a mouse no text speaks of touching or swiping; on a touch screen none speaks of clicking or dragging.
TEST_F(ContentTables, PointerWordsFollowThePlatform) {
    struct Language {
        const char* code;
        // Whole words (the English ones, as "tap" stands inside "catapult") or stems (the Russian ones).
        std::string touchWords;
        // Words that may appear only while the "mouse" property is "true"; touchWords is the
        // reverse.
        std::string mouseWords;
    };
    // std::regex compares bytes here, so the Russian class holds the UTF-8 bytes of both letters
    // and a match starts at the letter's second byte. The first touch stem lacks its opening
    // letter, which lets it match in either case.
    const Language languages[] = {
        {"en", "\\b([Tt]ap|[Tt]ouch|[Ss]wipe)\\b", "\\b([Cc]lick|[Dd]rag|[Dd]ouble-click|mouse)\\b"},
        {"ru", "оснитесь|пальц", "[Щщ]ёлкн|мыш"},
    };
    for (const Language& language : languages) {
        loadTable(readTable(language.code));
        const TextUtil::Table table = TextUtil::getInstance()->getTable();
        const std::regex touch(language.touchWords);
        const std::regex pointer(language.mouseWords);
        for (const bool mouse : {true, false}) {
            // Set before run, because the texts read the property when they are evaluated;
            // TearDown removes it again.
            TextPreprocessor::setProperty("mouse", std::string(mouse ? "true" : "false"));
            // Counts texts that name the current pointer, each once however many such words it
            // has. Without the minimum below, tables that named no pointer at all would pass.
            int saying = 0;
            for (const auto& section : table)
                for (const auto& group : section.second)
                    for (const auto& entry : group.second) {
                        const std::string shown = run(entry.second);
                        const std::string where = std::string(language.code) + (mouse ? " mouse: " : " touch: ") + shown;
                        EXPECT_FALSE(std::regex_search(shown, mouse ? touch : pointer)) << where;
                        saying += std::regex_search(shown, mouse ? pointer : touch);
                    }
            // The tutorial's tasks, the tour's swipe and home, both continue hints and the name hint.
            EXPECT_GE(saying, 7) << language.code << (mouse ? " mouse" : " touch");
        }
    }
}

}  // namespace
