/*
 * Checks the text tables from the JSON file to the string shown on a widget. The fixture builds a
 * small package in a temporary directory and points the file utilities at it; creating the
 * TextUtil instance then picks a language and loads its table. A settings proxy therefore has to
 * be registered before the first TextUtil::getInstance(), while the preprocessor mediator is
 * looked for when a text is made and can come later. TextUtil, Facade and FileUtils are shared
 * between tests, so what a test changes in them has to be torn down or set again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/text/TextPreprocessorMediator.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"

namespace {

// Needs no launch: while such an object exists, TextUtil can ask it for the device language, which
// the tests steer through LC_ALL.
class TestApplication : public engine::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// Sections hold groups and groups hold keyed texts. The table carries deliberate oddities: a
// repeated key, a section and a group that are not objects, and a number where a text belongs. The
// "~" marks and the "{= ...}" expression are left for the preprocessor mediator to resolve.
const char* const kEnglish = R"({
  "ZRK": {"err": {"need_conn": "~No connection~", "need_conn": "second"}, "level": {"0": "~Aries~"}},
  "ui": {"common": {"distance_km": "km", "distance_m": "m", "distance_sm": "cm"}},
  "args": {"g": {"count": "~%d of %d~", "mixed": "~%s %d %f %t %~", "calc": "{= %d*2}"}},
  "skip": "not an object",
  "odd": {"g": {"number": 5, "text": "kept"}, "h": [1, 2]}
})";
const char* const kRussian = R"({"ZRK": {"err": {"need_conn": "~Нет связи~"}},
  "ui": {"common": {"distance_km": "км", "distance_m": "м", "distance_sm": "см"}}})";

// A package with English and Russian tables under "texts/", a writable directory, and the shared key.
class TextTables : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/pendula-text-XXXXXX";
        root = mkdtemp(pattern);
        auto* files = engine::FileUtils::getInstance();
        // write() opens a plain ofstream, which does not create directories, so "texts" has to
        // exist before the tables are written.
        files->createDirectory(root + "/texts");
        files->createDirectory(root + "/writable");
        write("texts/text_en.json", kEnglish);
        write("texts/text_ru.json", kRussian);
        files->setResourceRoot(root);
        files->setSearchPaths({"texts"});
        files->setWritablePath(root + "/writable");
        // Entries cached while an earlier test's directory was the root must not answer for this
        // one.
        files->purgeCachedEntries();
        GameConfig::shared().loadFromText(R"({"sharedKey": "0123456789abcde"})");
        // An unset variable and an empty one are both kept as "", and TearDown() unsets it in
        // either case. The test for null is needed because a std::string cannot be built from a
        // null pointer.
        saved = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    }

    void TearDown() override {
        // The singletons go first and the pool is drained after them. Draining is done by hand
        // because no frame loop runs in these tests.
        TextUtil::destroyInstance();
        Facade::destroyInstance();
        engine::AutoreleasePool::shared().drain();
        if (saved.empty())
            unsetenv("LC_ALL");
        else
            setenv("LC_ALL", saved.c_str(), 1);
        std::system(("rm -rf " + root).c_str());
    }

    // The temporary stream is closed at the end of the statement, so the text is on disk when the
    // method returns.
    void write(const std::string& name, const std::string& text) { std::ofstream(root + "/" + name) << text; }

    // Registers the settings proxy holding `language`, then the preprocessor mediator.
    Settings* registerSettings(const std::string& language) {
        // An empty language stands for a first start with nothing chosen. The returned settings
        // belong to the proxy, so the looping tests fetch them anew after each
        // Facade::destroyInstance().
        auto* proxy = new SettingsProxy();
        Facade::getInstance()->registerProxy(proxy);
        proxy->getSettings()->setLanguage(language);
        return proxy->getSettings();
    }

    void registerMediator() { Facade::getInstance()->registerMediator(new TextPreprocessorMediator()); }

    std::string root;
    std::string saved;
};

TEST_F(TextTables, LoadsTheTableKeepingFirstNamesAndSkippingOddEntries) {
    TextUtil* texts = TextUtil::getInstance();
    EXPECT_EQ(texts->getText("ZRK", "err", "need_conn"), "~No connection~");
    EXPECT_EQ(texts->getText("odd", "g", "text"), "kept");
    EXPECT_EQ(texts->getText("odd", "g", "number"), "");
    // The table itself is asked here, since getText() would create the missing section and hide
    // whether it had been loaded.
    EXPECT_EQ(texts->getTable().count("skip"), 0u);
    EXPECT_EQ(texts->getTable().at("odd").count("h"), 0u);
    // A number names a group, so this looks for a group "0" in "ZRK" and does not reach the key
    // "0" of the group "level".
    EXPECT_EQ(texts->getText("ZRK", 0, "0"), "");
    EXPECT_EQ(texts->getText("ZRK", "level", "0"), "~Aries~");

    // Text that is not a JSON object keeps the previous table.
    for (const char* bad : {"", "not json", "[1, 2]", "\"text\"", "{\"a\": ", "[[[[[[[[[[[[[[[["})
        EXPECT_FALSE(texts->loadTable(bad)) << bad;
    // Nesting deeper than a table needs is refused without parsing (so it cannot exhaust the stack).
    const std::string deep =
        "{\"s\": {\"g\": {\"k\": " + std::string(100000, '[') + std::string(100000, ']') + "}}}";
    EXPECT_FALSE(texts->loadTable(deep));
    EXPECT_FALSE(texts->loadTable(std::string(100000, '{')));
    EXPECT_EQ(texts->getText("ZRK", "err", "need_conn"), "~No connection~");
    // Brackets inside a string do not count as nesting, and a shallow array, here five levels deep
    // in all, does not get the table refused.
    EXPECT_TRUE(texts->loadTable(R"({"s": {"g": {"k": "[[{", "n": [[1]]}}})"));
    EXPECT_EQ(texts->getText("s", "g", "k"), "[[{");
    // An empty object is a valid table. It replaces the old one instead of being merged into it,
    // so the earlier texts are gone.
    EXPECT_TRUE(texts->loadTable("{}"));
    EXPECT_EQ(texts->getText("ZRK", "err", "need_conn"), "");
}

TEST_F(TextTables, MissingSectionsAndGroupsAreCreatedEmpty) {
    TextUtil* texts = TextUtil::getInstance();
    EXPECT_EQ(texts->getText("new", "group", "key"), "");
    // The lookup added the section and the group but not the key it was asked for.
    EXPECT_TRUE(texts->getTable().at("new").at("group").empty());
    // The two-argument form returns a reference into the table, so the assignment is stored there,
    // and the number 7 and the name "7" reach the same group.
    texts->getText("ZRK", 7)["k"] = "v";
    EXPECT_EQ(texts->getText("ZRK", "7", "k"), "v");
}

TEST_F(TextTables, FindsGroupsByKeyAndValueInNameOrder) {
    TextUtil* texts = TextUtil::getInstance();
    ASSERT_TRUE(
        texts->loadTable(R"({"s": {"b": {"k": "x"}, "a": {"k": "x"}, "c": {"k": "y"}, "d": {"j": "x"}}})"));
    // The leftover entry proves that the output vector is cleared before it is filled, and the
    // lookup in a missing section below proves it is cleared even with no result.
    std::vector<std::string> out = {"stale"};
    texts->getContainersByKey("s", "k", out);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "c"}));
    texts->getContainersByKeyValue("s", "k", "x", out);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(texts->getContainerByKeyValue("s", "k", "y"), "c");
    EXPECT_EQ(texts->getContainerByKeyValue("s", "k", "z"), "");
    texts->getContainersByKey("none", "k", out);
    EXPECT_TRUE(out.empty());
}

TEST_F(TextTables, MakeTextSubstitutesArgumentsThenPrepares) {
    TextUtil* texts = TextUtil::getInstance();
    // Without the mediator the looked-up text is only substituted.
    EXPECT_EQ(texts->makeText("ZRK,err,need_conn"), "~No connection~");
    registerMediator();
    // The texts are made while this array is being built, so the mediator has to be registered
    // above it. Numbers pass over "%s", which stays, and "%t" turns 75.9 into minutes and seconds,
    // "1:15". In "calc", 21 is filled in first, giving "{= 21*2}", and only then is the expression
    // worked out.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {texts->makeText("ZRK,err,need_conn"), "No connection"},
        {texts->makeText("ZRK,err,need_conn,ignored"), "No connection"},
        {texts->makeText("ZRK,err"), ""},
        {texts->makeText(""), ""},
        {texts->makeText("ZRK,err,absent"), ""},
        {texts->makeText("args,g,count", 3, 10), "3 of 10"},
        {texts->makeText("args", "g", "count", 1, 2), "1 of 2"},
        {texts->makeText("ZRK", 0, "0"), ""},
        {texts->makeText("args", "g", "mixed", 4, 2.5, 75.9), "%s 4 2.5 1:15 %"},
        {texts->makeText("args,g,calc", 21), "42.000000"},
    };
    // A path may be one comma-separated string or separate arguments. With fewer than three parts
    // the result is empty, and a fourth part is ignored.
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
    texts->getText("ZRK", 3)["title"] = "~Third~";
    EXPECT_EQ(texts->makeText("ZRK", 3, "title"), "Third");
}

TEST_F(TextTables, DistancesUseTheUnitsOfTheTable) {
    registerMediator();
    TextUtil::getInstance();
    // The input is in centimetres: 123456 is 1 km (100000), 234 m (23400) and 56 cm. Parts that
    // are zero are left out, and the kilometre and metre parts each bring a trailing space, hence
    // "2 m ".
    EXPECT_EQ(Utils::intToDistance(123456), "1 km 234 m 56 cm");
    EXPECT_EQ(Utils::intToDistance(200), "2 m ");
    EXPECT_EQ(Utils::intToDistance(100000), "1 km ");
    EXPECT_EQ(Utils::intToDistance(7), "7 cm");
    EXPECT_EQ(Utils::intToDistance(0), "");
    EXPECT_EQ(Utils::intToDistance(-300), "");
    TextUtil::getInstance()->loadTable("{}");
    // With no unit names the spaces around them remain: "2", space, empty unit, space, "1", space.
    EXPECT_EQ(Utils::intToDistance(201), "2  1 ");
}

struct WidgetCase {
    const char* property;
    const char* text;
    bool glows;
    // Compared only when `glows` is true.
    engine::Color4B glow;
};

TEST_F(TextTables, WidgetsTakeTheirTextAndGlowFromTheCustomProperty) {
    registerMediator();
    TextUtil* texts = TextUtil::getInstance();
    const engine::Color4B none(0, 0, 0, 0);
    // The widget starts as "old", so "old" means the property left the text alone, while "" means
    // a lookup that found nothing was written. Colour components wrap to a byte: 256 gives 0, 257
    // gives 1 and -1 gives 255. Too few parts, as in "T[ZRK,err]" or "G[255,0,0]", change nothing,
    // and ";" separates several entries.
    const WidgetCase cases[] = {
        {"T[ZRK,err,need_conn]", "No connection", false, none},
        {"T[ZRK,err,need_conn,extra]", "No connection", false, none},
        {"T(ZRK,level,0)", "Aries", false, none},
        {"T[ZRK,err]", "old", false, none},
        {"T[a,b,c]", "", false, none},
        {"T[args,g,count]", "%d of %d", false, none},
        {"G[255,0,0,255]", "old", true, engine::Color4B(255, 0, 0, 255)},
        {"G#255,0,0,255!", "old", true, engine::Color4B(255, 0, 0, 255)},
        {"G[256,257,-1,x]", "old", true, engine::Color4B(0, 1, 255, 255)},
        {"G[255,0,0]", "old", false, none},
        {"T[ZRK,level,0];G[1,2,3,4];", "Aries", true, engine::Color4B(1, 2, 3, 4)},
        {"X[ZRK,level,0];T;;G[]", "old", false, none},
        {"", "old", false, none},
    };
    for (const WidgetCase& c : cases) {
        auto* widget = engine::ui::Text::create("old");
        widget->setCustomProperty(c.property);
        texts->makeText(widget);
        EXPECT_EQ(widget->getString(), c.text) << c.property;
        EXPECT_EQ(widget->isGlowEnabled(), c.glows) << c.property;
        if (c.glows) {
            EXPECT_EQ(widget->getGlowColor(), c.glow) << c.property;
        }
    }
}

TEST_F(TextTables, LoadedLayoutsAreTranslatedThroughTheHook) {
    registerMediator();
    // The result is dropped but the call is needed, as nothing else in this test creates the
    // instance before the layout is loaded.
    TextUtil::getInstance();
    const char* layout = R"({"format": 1, "root": {"type": "Widget", "name": "root", "children": [
        {"type": "Text", "name": "label", "text": "placeholder", "customProperty": "T[ZRK,err,need_conn]"}]}})";
    engine::Node* root = engine::ui::LayoutLoader::createNodeFromText(layout, "test.csb");
    ASSERT_NE(root, nullptr);
    auto* label = root->getChildByName<engine::ui::Text>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "No connection");
    // The hook survives a new instance: it always asks for the current one.
    TextUtil::destroyInstance();
    // The new instance starts with the English table, so a Russian label can only come from this
    // table in this instance.
    TextUtil::getInstance()->loadTable(kRussian);
    root = engine::ui::LayoutLoader::createNodeFromText(layout, "test.csb");
    EXPECT_EQ(root->getChildByName<engine::ui::Text>("label")->getString(), "Нет связи");
}

// `stored` is the code kept in the settings and `used` the language whose table is loaded. They
// differ for "de" and "fr", which are kept although only English and Russian tables exist.
struct DeviceCase {
    const char* locale;
    const char* stored;
    const char* used;
    const char* needConn;
};

TEST_F(TextTables, TheFirstStartStoresTheDeviceLanguage) {
    TestApplication application;
    const DeviceCase cases[] = {
        {"de_DE.UTF-8", "de", "en", "~No connection~"}, {"ja_JP.UTF-8", "en", "en", "~No connection~"},
        {"fr_FR", "fr", "en", "~No connection~"},       {"ru_RU.UTF-8", "ru", "ru", "~Нет связи~"},
        {"uk_UA", "ru", "ru", "~Нет связи~"},           {"en_GB", "en", "en", "~No connection~"},
    };
    for (const DeviceCase& c : cases) {
        // The locale and the empty setting must both be in place before getInstance(), which makes
        // the choice.
        setenv("LC_ALL", c.locale, 1);
        Settings* settings = registerSettings("");
        TextUtil* texts = TextUtil::getInstance();
        EXPECT_EQ(settings->getLanguage(), c.stored) << c.locale;
        EXPECT_EQ(texts->getLanguageCode(), c.used) << c.locale;
        EXPECT_EQ(texts->getText("ZRK", "err", "need_conn"), c.needConn) << c.locale;
        // The stored choice reached the settings file.
        auto* reread = new SettingsProxy();
        reread->retain();
        // A second, unregistered proxy reads the file, so the check does not merely see the
        // settings held in memory.
        reread->load();
        EXPECT_EQ(reread->getSettings()->getLanguage(), c.stored) << c.locale;
        reread->release();
        // Without this the next case would get the existing instance with its language already
        // chosen.
        TextUtil::destroyInstance();
        Facade::destroyInstance();
        engine::AutoreleasePool::shared().drain();
    }
}

TEST_F(TextTables, AStoredLanguageWinsOverTheDevice) {
    TestApplication application;
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    Settings* settings = registerSettings("en");
    EXPECT_EQ(TextUtil::getInstance()->getText("ZRK", "err", "need_conn"), "~No connection~");
    EXPECT_EQ(settings->getLanguage(), "en");
}

struct SwitchCase {
    const char* from;
    const char* to;
    const char* needConn;
};

// The step starts from the stored code, not from the table in use: "de" shows English texts, yet
// it moves to "en" and not to "ru". The instance stays the same and reloads its own table.
TEST_F(TextTables, SwitchingCyclesThroughTheLanguagesAndReloads) {
    const SwitchCase cases[] = {
        {"de", "en", "~No connection~"},
        {"en", "ru", "~Нет связи~"},
        {"ru", "en", "~No connection~"},
        // The first start stores the device's language ("en" without an application object) before the
        // switch.
        {"", "ru", "~Нет связи~"},
    };
    for (const SwitchCase& c : cases) {
        Settings* settings = registerSettings(c.from);
        TextUtil* texts = TextUtil::getInstance();
        texts->setNextLanguageCode();
        EXPECT_EQ(settings->getLanguage(), c.to) << c.from;
        EXPECT_EQ(texts->getText("ZRK", "err", "need_conn"), c.needConn) << c.from;
        TextUtil::destroyInstance();
        Facade::destroyInstance();
        engine::AutoreleasePool::shared().drain();
    }
}

TEST_F(TextTables, WithoutAnyTableEveryLookupIsEmpty) {
    std::system(("rm -rf " + root + "/texts").c_str());
    engine::FileUtils::getInstance()->purgeCachedEntries();
    registerSettings("ru");
    registerMediator();
    TextUtil* texts = TextUtil::getInstance();
    // The settings ask for "ru", but with no table to load the code falls back to "en".
    EXPECT_EQ(texts->getLanguageCode(), "en");
    EXPECT_EQ(texts->makeText("ZRK,err,need_conn"), "");
    EXPECT_EQ(texts->getText("ui", "common", "distance_km"), "");
}

TEST_F(TextTables, TheTableFallsBackToTheSearchPath) {
    // With only "text_ru.json" directly on a search path the table is still found.
    engine::FileUtils::getInstance()->createDirectory(root + "/other");
    write("other/text_ru.json", kRussian);
    std::system(("rm -rf " + root + "/texts").c_str());
    // The paths are changed before the instance exists, because the table is looked for when it is
    // created.
    engine::FileUtils::getInstance()->setSearchPaths({"other"});
    engine::FileUtils::getInstance()->purgeCachedEntries();
    registerSettings("ru");
    EXPECT_EQ(TextUtil::getInstance()->getText("ZRK", "err", "need_conn"), "~Нет связи~");
}

}  // namespace
