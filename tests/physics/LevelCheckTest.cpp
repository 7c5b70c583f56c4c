// The level checker on our generated levels (sound) and on copies broken one way each (faults reported).
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "engine/physics/HexFloat.h"
#include "engine/physics/RubeScene.h"
#include "tools/commands/LevelChecker.h"

namespace {

using rapidjson::Document;
using rapidjson::Value;

// PENDULA_PACKAGE_DIR has to be defined by the build as a string. Level numbers are not padded:
// 999 gives a path ending in /level999.json.
std::string levelPath(int level) {
    return std::string(PENDULA_PACKAGE_DIR) + "/level" + std::to_string(level) + ".json";
}

// A file that cannot be opened yields an empty string rather than an error, which is why the
// callers assert that the text is not empty. Binary mode keeps the bytes as stored.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scene that does not load counts as a failure and also returns one made-up problem line, so a
// caller expecting an empty list fails too.
std::vector<std::string> check(const std::string& text) {
    std::string error;
    auto scene = engine::RubeScene::fromJson(text, &error);
    EXPECT_TRUE(scene) << error;
    if (!scene) return {"not loaded"};
    // Holds for the broken copies as well: a breakage must stay loadable without loader warnings,
    // so that only the checker has something to report.
    EXPECT_TRUE(scene->warnings().empty());
    return tool::LevelChecker::check(*scene);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

class OurLevel : public testing::TestWithParam<int> {};

TEST_P(OurLevel, FollowsTheNamingConventionsAndIsSymmetric) {
    std::string text = readFile(levelPath(GetParam()));
    ASSERT_FALSE(text.empty()) << levelPath(GetParam());
    std::vector<std::string> problems = check(text);
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

INSTANTIATE_TEST_SUITE_P(Levels, OurLevel, testing::Values(0, 1, 2, 999));

// --- broken copies ---

Value* findNamed(Value& list, const std::string& name) {
    // Returns the first match in file order. Items with no name, or with a name that is not a
    // string, are skipped.
    for (Value& item : list.GetArray())
        if (item.HasMember("name") && item["name"].IsString() && name == item["name"].GetString())
            return &item;
    return nullptr;
}

// Searches across bodies, so the first body holding the name wins. Each body passed on the way
// needs a fixture array, since the lookup does not test for one.
Value* fixtureNamed(Document& doc, const std::string& name) {
    for (Value& body : doc["body"].GetArray())
        if (Value* f = findNamed(body["fixture"], name)) return f;
    return nullptr;
}

// ASSERT_TRUE leaves this helper only, not the calling test. If the item is not found the document
// stays unchanged and the test goes on to fail on the expected fragments.
void rename(Value* item, const char* name, Document& doc) {
    ASSERT_TRUE(item);
    (*item)["name"].SetString(name, doc.GetAllocator());
}

// Coordinates may be spelled as hex text or as plain numbers. The hex text has to be well formed,
// because the decoded optional is dereferenced unchecked.
float number(const Value& v) {
    if (v.IsString()) return *engine::decodeHexFloat(v.GetString());
    return v.GetFloat();
}

// All of the expected fragments must appear in the report; further lines in it are allowed, since
// one change often causes several problems.
struct Breakage {
    const char* what;
    std::function<void(Document&)> apply;
    std::vector<const char*> expected;  // fragments of the lines the checker must print
};

TEST(LevelCheck, ReportsEveryKindOfFaultInABrokenCopy) {
    const Breakage cases[] = {
        {"finish in capitals",
         [](Document& d) { rename(fixtureNamed(d, "finish"), "Finish", d); },
         {"misnamed: fixture \"Finish\" (did you mean \"finish\"?)", "missing: fixture \"finish\""}},
        {"lower-case star side",
         [](Document& d) { rename(fixtureNamed(d, "star_1_B"), "star_1_b", d); },
         {"misnamed: fixture \"star_1_b\"", "3 \"_A\" stars but 1 \"_B\" stars",
          "unreachable: fixture \"star_2_B\""}},
        {"moved anchor",
         [](Document& d) {
             // A reference into the document, so the write below changes the level itself. Moving
             // the anchor by 0.5 breaks its own symmetry and also that of the image named target,
             // hence two expected lines.
             Value& p = (*findNamed(d["body"], "target_2"))["position"];
             p["x"].SetString(engine::encodeHexFloat(number(p["x"]) + 0.5f).c_str(), d.GetAllocator());
         },
         {"asymmetric: body \"target_2\"", "asymmetric: image \"target\""}},
        {"hero skin removed",
         [](Document& d) {
             Value& images = d["image"];
             for (auto it = images.Begin(); it != images.End(); ++it)
                 if (std::string((*it)["name"].GetString()) == "headBody") {
                     // Erase moves the later images down one place, so the loop must stop here
                     // instead of advancing an iterator that is no longer valid.
                     images.Erase(it);
                     break;
                 }
         },
         {"missing: image \"headBody\"", "asymmetric: image \"enemyBody\""}},
        {"portal exit renamed",
         [](Document& d) { rename(fixtureNamed(d, "portalEnemyB"), "portalEnemyC", d); },
         {"misnamed: fixture \"portalEnemyC\"", "missing: fixture \"portalEnemyB\"",
          "missing: a portal pair on the enemy's side"}},
        {"solid score",
         [](Document& d) { fixtureNamed(d, "score")->RemoveMember("sensor"); },
         {"wrong kind: fixture \"score\" must be a sensor"}},
        {"anchor gap",
         [](Document& d) { rename(findNamed(d["body"], "target_3"), "target_30", d); },
         {"unreachable: body \"target_30\" is never read: \"target_3\" is missing"}},
        {"catapult renamed",
         [](Document& d) { rename(fixtureNamed(d, "catapult_B"), "pad_B", d); },
         {"missing: a \"catapult...\" fixture on the enemy's side", "asymmetric: fixture \"catapult_A\""}},
        {"one wall rougher",
         [](Document& d) {
             // The first wall is the hero's outer side wall; its mirror is the enemy's.
             Value& walls = (*findNamed(d["body"], "walls"))["fixture"];
             // SetDouble replaces the old value whatever its spelling; the loader takes decimal
             // numbers as well as hex text.
             walls[0]["friction"].SetDouble(0.9);
         },
         {"asymmetric: fixture \"wall\""}},
        {"enemy magnet missing",
         [](Document& d) { rename(fixtureNamed(d, "enemyMagnet"), "enemyMagnetic", d); },
         {"missing: fixture \"enemyMagnet\"", "asymmetric: fixture \"headMagnet\""}},
    };
    std::string original = readFile(levelPath(0));
    ASSERT_FALSE(original.empty());
    for (const Breakage& c : cases) {
        // Parsed afresh from the level text for every case, so that the breakages do not add up.
        Document doc;
        doc.Parse(original.c_str());
        ASSERT_FALSE(doc.HasParseError());
        c.apply(doc);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        // The changed document goes back through JSON text, so a broken copy takes the same
        // loading path as a level read from disk.
        std::string report = joined(check(buffer.GetString()));
        for (const char* fragment : c.expected)
            EXPECT_NE(report.find(fragment), std::string::npos)
                << c.what << ": no \"" << fragment << "\" in\n"
                << report;
    }
}

// Names starting with head swap with enemy, Hero swaps with Enemy inside portal names, and a final
// _A swaps with _B. The last letter of portalHeroA stays, as no underscore precedes it. Names
// without a side are their own mirror.
TEST(LevelCheck, MirrorNames) {
    struct Case {
        const char* name;
        const char* mirror;
    } cases[] = {{"head", "enemy"},
                 {"headMagnet", "enemyMagnet"},
                 {"enemyBody", "headBody"},
                 {"star_3_A", "star_3_B"},
                 {"pedestal_B", "pedestal_A"},
                 {"portalHeroA", "portalEnemyA"},
                 {"portalEnemyB", "portalHeroB"},
                 {"finish", "finish"},
                 {"wall", "wall"}};
    for (const Case& c : cases) EXPECT_EQ(tool::LevelChecker::mirrorName(c.name), c.mirror) << c.name;
}

}  // namespace
