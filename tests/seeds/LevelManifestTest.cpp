// The level manifest is the one list of levels: the game, the server and the tool must all read the same
// number of levels, opening ratings and ring rows from it, the package must hold each level's files and the
// menu a page for each; and a manifest that contradicts itself is refused with a reason.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Values.h"
#include "tests/PoolDrain.h"
#include "game/online/UserDataProxy.h"
#include "protocol/LevelManifest.h"
#include "protocol/UserData.h"
#include "server/rules/Earnings.h"
#include "server/rules/RunValidator.h"
#include "server/storage/SeedRuns.h"
#include "server/storage/Store.h"

namespace {

// A file that can't be opened gives an empty string rather than an error, so a wrong path shows up
// later, in the parse or match that uses the text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The reference side of the comparisons below: the manifest the program itself carries, as opposed
// to one parsed from text.
const LevelManifest& manifest() {
    return LevelManifest::shipped();
}

TEST(LevelManifest, TheBuiltInManifestIsTheSourceFile) {
    LevelManifest source;
    std::string error;
    ASSERT_TRUE(LevelManifest::parse(readFile(PENDULA_MANIFEST), source, error)) << error;
    // Without this, two empty manifests would agree and the loop below would compare nothing.
    ASSERT_GT(manifest().levelCount(), 0);
    EXPECT_EQ(source.levelCount(), manifest().levelCount());
    EXPECT_EQ(source.ratingTable(), manifest().ratingTable());
    for (const LevelEntry& level : source.levels()) EXPECT_EQ(level.rings, manifest().level(level.id)->rings);
}

TEST(LevelManifest, TheGameReadsItsRatingsAndRings) {
    EXPECT_EQ(UserDataProxy::ratingTable(), manifest().ratingTable());
    for (const LevelEntry& level : manifest().levels()) EXPECT_EQ(UserDataProxy::ringRow(level.id), level.rings);
    // A new profile counts rings on every level.
    UserData* profile = UserData::create();
    // At least, not exactly: a profile may hold more ring entries than there are levels. The cast
    // matches the unsigned count.
    EXPECT_GE(profile->getRings()->count(), static_cast<size_t>(manifest().levelCount()));
}

TEST(LevelManifest, TheServerReadsItsLevelsRatingsRingsAndSeeds) {
    const std::vector<int>& table = manifest().ratingTable();
    // Walks the rating steps, not the levels, since the table may be longer than the level list.
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(EarningRules::ratingThreshold(i), table[i]) << i;
    std::vector<int32_t> ids;
    for (const LevelEntry& level : manifest().levels()) {
        ids.push_back(level.id);
        // A full row is its last entry, which is also its largest because a row that falls is
        // refused: rings of 5, 10 give 10.
        EXPECT_EQ(EarningRules::fullRings(level.id), level.rings.back()) << level.id;
        // The seeds a fresh server plants are the manifest's, under its names and ratings.
        const std::vector<SeedRecord> seeds = SeedRuns::graded(level.id, PENDULA_SEED_DIR);
        // Stops the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(seeds.size(), level.seeds.size()) << "level " << level.id;
        for (size_t s = 0; s < seeds.size(); ++s) {
            EXPECT_EQ(seeds[s].name, level.seeds[s].name);
            EXPECT_EQ(seeds[s].rating, level.seeds[s].rating);
        }
    }
    // Ids start at 0, so the level count is the first id past the end; a level that doesn't exist
    // has 0 full rings.
    EXPECT_EQ(EarningRules::fullRings(manifest().levelCount()), 0);
    EXPECT_EQ(SeedRuns::defaultLevels(), ids);
    // The server takes runs on these levels only, and keeps each to its scene's bounds.
    RunLimits limits;
    // The limit is inclusive: with three levels the highest id allowed is 2.
    EXPECT_EQ(limits.maxLevel, manifest().levelCount() - 1);
    std::string error;
    const auto bounds = RunValidator::loadLevels(PENDULA_PACKAGE_DIR, limits.maxLevel, error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(bounds.size(), ids.size());
}

TEST(LevelManifest, TheToolListsTheSameLevelsAndThePackageHoldsTheirFiles) {
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/pendula-manifest-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string out = dir + "/list.txt";
    // The shell runs the tool and sends its standard output to the file; the single quotes keep
    // paths with spaces in one piece.
    const int status = std::system((std::string("'") + PENDULA_TOOL + "' level list --package '" +
                                    PENDULA_PACKAGE_DIR + "' >'" + out + "'")
                                       .c_str());
    // Read first, then delete the file, then the directory, which can only be removed once empty.
    // Doing this before the checks leaves nothing behind when one of them fails.
    const std::string listed = readFile(out);
    std::remove(out.c_str());
    std::remove(dir.c_str());
    // std::system returns a wait status, not the exit code, so it has to be unpacked.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << listed;
    // Captures the id, opening rating, ring row and seed count; the last is only required to be a
    // number. A line of another shape is skipped, and the missing level then shows in the id order
    // or the final count.
    const std::regex line(R"(level (\d+) scene=\S+ layout=\S+ opens=(\d+) rings=([\d,]+) seeds=(\d+)\n)");
    int count = 0;
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), line); it != std::sregex_iterator(); ++it) {
        const int id = std::stoi((*it)[1]);
        // Ids must run 0, 1, 2 without gaps; the increment also counts the lines matched.
        ASSERT_EQ(id, count++);
        EXPECT_EQ(std::stoi((*it)[2]), manifest().openingRating(id));
        std::string rings;
        // Rebuilds the row as the tool prints it: 5 and 10 become "5,10".
        for (int r : manifest().level(id)->rings) rings += (rings.empty() ? "" : ",") + std::to_string(r);
        EXPECT_EQ((*it)[3].str(), rings);
    }
    EXPECT_EQ(count, manifest().levelCount());
    EXPECT_NE(listed.find("levels " + std::to_string(count) + "\n"), std::string::npos) << listed;
}

// The pages of the main menu: one per rating step, the manifest's levels with their constellation.
TEST(LevelManifest, TheMenuHasAPageForEachStepAndTheLevelsConstellations) {
    rapidjson::Document layout;
    layout.Parse(readFile(std::string(PENDULA_PACKAGE_DIR) + "/MainMenu.csb").c_str());
    ASSERT_TRUE(layout.IsObject());
    const rapidjson::Value* pages = nullptr;
    // A depth-first search with its own stack, ending at the first node named "levelList". The
    // pointers refer into the document, which has to outlive them.
    std::vector<const rapidjson::Value*> todo = {&layout["root"]};
    while (!todo.empty() && !pages) {
        const rapidjson::Value* node = todo.back();
        todo.pop_back();
        if (node->HasMember("name") && std::string((*node)["name"].GetString()) == "levelList") pages = node;
        if (node->HasMember("children"))
            for (const auto& child : (*node)["children"].GetArray()) todo.push_back(&child);
    }
    ASSERT_TRUE(pages);
    const auto& items = (*pages)["children"];
    // Pages follow rating steps, so there may be more of them than levels. The check must stop the
    // test, as level ids index the pages below.
    ASSERT_EQ(items.Size(), manifest().ratingTable().size());
    for (const LevelEntry& level : manifest().levels()) {
        const rapidjson::Value& page = items[static_cast<rapidjson::SizeType>(level.id)];
        size_t stars = 0;
        for (const auto& child : page["children"].GetArray()) {
            if (std::string(child["name"].GetString()) != "zodiac") continue;
            // The whole name has to match: "star_3" counts, "star_3_glow" doesn't.
            for (const auto& item : child["children"].GetArray())
                stars += std::regex_match(item["name"].GetString(), std::regex(R"(star_\d+)")) ? 1 : 0;
        }
        EXPECT_EQ(stars, level.rings.size()) << "level " << level.id;
    }
}

TEST(LevelManifest, AManifestThatContradictsItselfIsRefused) {
    const std::string level0 =
        R"({"id": 0, "scene": "level0.json", "layout": "level_0.csb", "title": "ZRK,level_title,0",
            "rings": [5, 10], "constellation": [[1, 2], [3, 4]]})";
    auto text = [](const std::string& ratings, const std::string& levels) {
        return R"({"ratingTable": )" + ratings + R"(, "levels": [)" + levels + "]}";
    };
    LevelManifest good;
    std::string error;
    // The unchanged base must parse, so that each refusal below comes from the one thing its case
    // alters.
    ASSERT_TRUE(LevelManifest::parse(text("[0, 100]", level0), good, error)) << error;
    EXPECT_EQ(good.levelCount(), 1);
    // The opening rating comes from the table alone: step 1 has one although only level 0 exists.
    EXPECT_EQ(good.openingRating(1), 100);
    EXPECT_EQ(good.fullRings(0), 10);

    // Returns a copy of the base level with the first occurrence of a fragment replaced. The
    // fragment must be present, otherwise replace throws on the failed find.
    auto swap = [&](const std::string& from, const std::string& to) {
        std::string changed = level0;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // The reason is a fragment to look for in the error, not its full wording.
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"not JSON", "{", "not a JSON object"},
        {"no rating table", R"({"levels": [)" + level0 + "]}", "rating table"},
        {"a falling rating table", text("[0, 100, 50]", level0), "must not fall"},
        {"more levels than rating steps", text("[0]", level0 + "," + swap("\"id\": 0", "\"id\": 1")),
         "more levels"},
        {"ids out of order", text("[0, 100]", swap("\"id\": 0", "\"id\": 1")), "ids"},
        {"a ring row that falls", text("[0, 100]", swap("[5, 10]", "[10, 5]")), "ring row"},
        {"a star missing", text("[0, 100]", swap("[[1, 2], [3, 4]]", "[[1, 2]]")), "one star per entry"},
        {"no scene", text("[0, 100]", swap("\"scene\": \"level0.json\",", "")), "scene"},
        {"a seed outside the seed directory",
         text("[0, 100]", swap("\"rings\"", R"("seeds": [{"grade": "fast", "file": "../x.json", "name": "A",
                                                          "rating": 0}], "rings")")),
         "plain file name"},
    };
    for (const auto& c : cases) {
        // Starts from a filled manifest so that a partial write by a failed parse could be seen;
        // clearing the error keeps the previous case's reason from passing for this one.
        LevelManifest out = good;
        error.clear();
        EXPECT_FALSE(LevelManifest::parse(c.text, out, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        // Nothing is half read: the manifest keeps what it held.
        EXPECT_EQ(out.levelCount(), 1) << c.what;
    }
}

}  // namespace
