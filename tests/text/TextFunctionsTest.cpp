/*
 * Runs the functions that texts can call inside braces: choices, quest checks, formatting, plurals
 * and arithmetic. Whole texts go through the mediator, so argument parsing and evaluation are
 * covered along with the functions. Some functions also depend on state set beforehand: the
 * locale, the quest dictionaries, and the distance units in the loaded table. Wrong calls answer
 * with text, such as an empty string or an error message. The plural rules are also tested
 * directly, without the fixture.
 */
#include <cstdlib>
#include <string>

#include "engine/base/Values.h"
#include "tests/text/TextFixture.h"

namespace {

using TextFunctions = TextFixture;

// case compares its first argument with labels that are each followed by a result. "5|6" matches
// either number, and true matches both 1 and 1.0. Since 1+1 yields "2.000000", the label must be
// written that way. A chosen result is evaluated again, so a quoted `{= 2*2}` ends as 4.000000.
// The "?" form accepts the text true, while assert takes a bare 1 as false.
TEST_F(TextFunctions, ChoosingFunctions) {
    const TextCase cases[] = {
        {"{case 2, 1, one, 2, two, else, other}", "two"},
        {"{case 7, 1, one, 2, two, else, other}", "other"},
        {"{case 7, 1, one}", ""},
        {"{case true, 1, yes}", "yes"},
        {"{case true, `1.0`, yes}", "yes"},
        {"{case false, 0, no}", "no"},
        {"{case false, `0.0`, no}", "no"},
        {"{case 0, , empty, else, fallback}", "fallback"},
        {"{case 9, true, any}", "any"},
        {"{case 5, 5|6, hit}", "hit"},
        {"{case 6, 5|6, hit}", "hit"},
        {"{case 7, 5|6, hit, else, miss}", "miss"},
        {"{case 1+1, `2.000000`, sum}", "sum"},
        {"{case 1, 1}", ""},
        {"{case}", ""},
        {"{case 1, 1, `{= 2*2}`}", "4.000000"},
        {"{? true, yes, no}", "yes"},
        {"{? 1==1, yes, no}", "yes"},
        {"{? 1==2, yes, no}", "no"},
        {"{? 1==2, yes}", ""},
        {"{? 1==1}", ""},
        {"{?}", ""},
        {"{assert 1, yes, no}", "no"},
        {"{? {= 2<3}, `a b`, c}", "a b"},
        {"{caseq 0, 1+2}", "1+2"},
        {"{caseq 5, a, 0, b}", "b"},
        {"{caseq 5, a}", "none"},
        {"{caseq 0}", "none"},
        {"{caseq}", "none"},
        {"{case_random}", "args.size() == 0"},
        {"{case_random `only one`}", "only one"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST_F(TextFunctions, CaseRandomPicksEveryAlternative) {
    // A fixed seed makes the rand48 sequence repeatable. With 200 even draws, missing one of three
    // values would be next to impossible.
    srand48(1);
    bool seen[3] = {false, false, false};
    for (int i = 0; i < 200; ++i) {
        const std::string picked = run("{case_random 0, 1, 2}");
        // Both assertions must come before the character is used as an array index.
        ASSERT_EQ(picked.size(), 1u) << picked;
        ASSERT_TRUE(picked[0] >= '0' && picked[0] <= '2') << picked;
        seen[picked[0] - '0'] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// "12_2" means quest 12 in the property quests_2, and an id without a suffix uses quests_0, as
// does 7_9. Pairs are tried in order until a quest reads true. Quest 0 always holds, so it serves
// as the fallback: 13 is false in quests_2, and the text moves on to "open".
TEST_F(TextFunctions, QuestStatusComesFromTheQuestTables) {
    auto* done = engine::Dictionary::create();
    done->setObject(engine::String::create("true"), "12");
    done->setObject(engine::String::create("false"), "13");
    TextPreprocessor::setProperty("quests_2", done);
    auto* plain = engine::Dictionary::create();
    plain->setObject(engine::String::create("true"), "7");
    TextPreprocessor::setProperty("quests_0", plain);
    const TextCase cases[] = {
        {"{caseq 12_2, done, 0, open}", "done"}, {"{caseq 13_2, done, 0, open}", "open"},
        {"{caseq 14_2, done}", "none"},          {"{caseq 12_1, done}", "none"},
        {"{caseq 7, plain}", "plain"},           {"{caseq 7_9, plain}", "plain"},
        {"{caseq 0_2, zero}", "zero"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

// With a pattern as its first argument, "=" formats just as format does. 1/4 is exactly 0.25, and
// the tie goes to the even digit, giving 0.2.
TEST_F(TextFunctions, FormatFunctions) {
    const TextCase cases[] = {
        {"{format}", ""},           {"{format `%s-%s`, a, b}", "a-b"}, {"{= `%5d|`, 42}", "   42|"},
        {"{= `%.1f`, 1/4}", "0.2"}, {"{= `%s`, `x y`, z}", "x y"},     {"{= `%1$s%0$s`, a, b}", "ba"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST_F(TextFunctions, PluralChoiceByLocale) {
    // snprintf fills in the count first and turns "%%d" into "%d", which casen then fills. The
    // labels are plural forms counted from one.
    const char* const ru = "{casen %s, 1, `%%d звезда`, 2, `%%d звезды`, 3, `%%d звёзд`}";
    auto plural = [&](const char* count) {
        char text[256];
        std::snprintf(text, sizeof text, ru, count);
        return run(text);
    };
    TextPreprocessor::setProperty("locale", "ru");
    EXPECT_EQ(plural("1"), "1 звезда");
    EXPECT_EQ(plural("22"), "22 звезды");
    EXPECT_EQ(plural("5"), "5 звёзд");
    EXPECT_EQ(plural("11"), "11 звёзд");
    TextPreprocessor::setProperty("locale", "en");
    // English gives form 1 for a count of one and form 0 otherwise, so one picks the second label
    // and five the first.
    EXPECT_EQ(plural("1"), "1 звезды");
    EXPECT_EQ(plural("5"), "5 звезда");
    TextPreprocessor::removeProperty("locale");
    // Without a locale each count falls to form 0, the first label.
    EXPECT_EQ(plural("1"), "1 звезда");
    EXPECT_EQ(plural("5"), "5 звезда");
    EXPECT_EQ(run("{casen}"), "");
    EXPECT_EQ(run("{casen , 1, a}"), "a");
    EXPECT_EQ(run("{casen {nofunction}, 1, a, else, b}"), "b");
    EXPECT_EQ(run("{casen 3, 2, none}"), "");
    EXPECT_EQ(run("{casen 3, 1, `no count`}"), "no count");
    TextPreprocessor::setProperty("count", 4);
    TextPreprocessor::setProperty("locale", "ru");
    // In Russian 4 takes form 1, which is label 2, so the else branch is not reached.
    EXPECT_EQ(run("{casen $count, 1, `%d круг`, 2, `%d круга`, else, `%d кругов`}"), "4 круга");
}

TEST_F(TextFunctions, NumberFunctionsAndTheirErrors) {
    // distance reads its unit names from these entries.
    loadTable(R"({"ui": {"common": {"distance_km": "km", "distance_m": "m", "distance_sm": "cm"}}})");
    // Only the first %r is replaced. Distances are in centimetres: 123456 is 1 km, 234 m and 56
    // cm, and zero parts are left out. Text that is no number reads as -1, hence "1" for the
    // absolute value of x. round moves halves away from zero.
    const TextCase cases[] = {
        {"{time `Left %r s`, 75}", "Left 1:15 s"},
        {"{time `no marker`, 75}", "no marker"},
        {"{time `%r %r`, 3660}", "1:1 %r"},
        {"{time `%r`}", "TextPreprocessor error"},
        {"{time_ms `%r`, 75123}", "1:15.123"},
        {"{time_ms `%r`, x}", "-00.001"},
        {"{time_ms}", "TextPreprocessor error"},
        {"{distance `%r`, 123456}", "1 km 234 m 56 cm"},
        {"{distance `[%r]`, 200}", "[2 m ]"},
        {"{distance `[%r]`, 0}", "[]"},
        {"{distance `%r`}", "TextPreprocessor error"},
        {"{round 2.345, 2}", "2.35"},
        {"{round 2.5, 0}", "3"},
        {"{round `-2.5`, 0}", "-3"},
        {"{round abc, 1}", "-1"},
        {"{round 1}", "TextPreprocessor error"},
        {"{power 2, 10}", "1024"},
        {"{power 2, `-1`}", "0.5"},
        {"{power 10, 7}", "1e+07"},
        {"{power 2}", "TextPreprocessor error"},
        {"{abs `-3.5`}", "3.5"},
        {"{abs -3.5}", "3.5"},
        {"{abs x}", "1"},
        {"{abs}", "TextPreprocessor error"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

struct PluralCase {
    const char* language;
    int count;
    int form;
};

TEST(PluralRules, FormsByLanguage) {
    // Forms count from zero. Russian and Polish part ways at 21, which is form 0 in one and form 2
    // in the other; Latvian has a form of its own for 0. Language codes are case-sensitive, so
    // "RU" gets form 0 like an unknown language.
    const PluralCase cases[] = {
        {"ru", 1, 0},   {"ru", 21, 0}, {"ru", 101, 0}, {"ru", 2, 1},  {"ru", 3, 1},  {"ru", 4, 1},
        {"ru", 22, 1},  {"ru", 0, 2},  {"ru", 5, 2},   {"ru", 11, 2}, {"ru", 12, 2}, {"ru", 14, 2},
        {"ru", 111, 2}, {"ru", -1, 2}, {"ru", -2, 2},  {"pl", 1, 0},  {"pl", 21, 2}, {"pl", 22, 1},
        {"pl", 12, 2},  {"pl", 0, 2},  {"pl", 5, 2},   {"lv", 0, 2},  {"lv", 1, 0},  {"lv", 21, 0},
        {"lv", 11, 1},  {"lv", 2, 1},  {"en", 1, 1},   {"en", 0, 0},  {"en", 2, 0},  {"de", 1, 1},
        {"de", 21, 0},  {"fr", 1, 0},  {"fr", 5, 0},   {"", 1, 0},    {"RU", 1, 0},  {"RU", 5, 0},
    };
    for (const PluralCase& c : cases)
        EXPECT_EQ(TextPreprocessor::getPluralNumber(c.language, c.count), c.form)
            << c.language << " " << c.count;
}

}  // namespace
