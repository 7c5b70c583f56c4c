// Envelopes a hostile client might send: oversized records, inflated results, impossible runs and names that
// look like other names. Each must be refused or clamped, and nothing stored may suffer.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ProtocolFixture.h"
#include "engine/base/Values.h"
#include "protocol/LevelManifest.h"
#include "protocol/StampData.h"
#include "protocol/UserTopRatingData.h"
#include "server/rules/NameRules.h"

namespace {

using Hostile = ProtocolFixture;

// Starts from a fresh UserData and lets the filler set only what a case is about, so every member
// the filler leaves alone keeps the value create() gives it.
UserData* profileWith(const std::function<void(UserData&)>& fill) {
    UserData* profile = UserData::create();
    fill(*profile);
    return profile;
}

// Works on one account throughout. Its profile is read as JSON text first, each text is sent raw
// and must get no reply, and the profile is read once more at the end. Any case that stored
// something would show as a difference in that last comparison.
TEST_F(Hostile, OversizedRecordsAreRefusedBeforeTheyAreRead) {
    Player me = registerPlayer();
    const std::string before = send(me, 1000)[0]->getUserData()->toJsonText();
    // Uses the uid and token of the player just registered, so a refused text cannot be put down
    // to an unknown account. It has no braces or outer commas of its own, which lets the cases
    // place it before or after the profile.
    const std::string proof = std::string("\"cmdHash\":\"abcd1234:") + kShared + "\",\"uid\":\"" + me.uid +
                              "\",\"token\":\"" + me.token + "\"";
    // The loop writes the members "0":true to "109999":true, with a comma before each but the
    // first. That comes to about 1.4 MB of well-formed JSON once the braces are closed, so the
    // refusal is owed to size and not to syntax.
    std::string manySkins = "{\"command_id\":1280," + proof + ",\"userData\":{\"rating\":0,\"skins\":{";
    for (int i = 0; i < 110000; ++i) manySkins += (i ? ",\"" : "\"") + std::to_string(i) + "\":true";
    manySkins += "}}}";
    std::string manyRings = "1";
    // Gives 2001 counts: the leading 1 and 2000 more, each bringing its own comma.
    for (int i = 0; i < 2000; ++i) manyRings += ",1";
    struct Case {
        const char* what;
        std::string text;
    };
    // Holds the same skins, but with command_id as the last member. A reader going from front to
    // back meets all 110,000 entries before it learns which command they belong to, so a limit
    // chosen by command cannot have been picked yet.
    std::string idLast = "{\"userData\":{\"skins\":{";
    for (int i = 0; i < 110000; ++i) idLast += (i ? ",\"" : "\"") + std::to_string(i) + "\":true";
    idLast += "}}," + proof + ",\"command_id\":1280}";
    // Each row breaks one thing in an otherwise small, well-formed envelope. The 1 KB location and
    // the 100-digit skin key are short texts as a whole, so a limit on the total length alone
    // would let them through: single strings, keys and lists need limits too. The rows with
    // command 1102 put the excess in a profile, once at the top level and once nested inside the
    // run.
    const std::vector<Case> cases = {
        {"110,000 skins", manySkins},
        {"110,000 skins before the command id", idLast},
        {"a 1102 claiming a run's room for a profile",
         "{\"command_id\":1102," + proof + ",\"userData\":{\"location\":\"" + std::string(20000, 'x') + "\"}}"},
        {"a 200 KB location",
         "{\"command_id\":1280," + proof + ",\"userData\":{\"location\":\"" + std::string(200 * 1024, 'x') + "\"}}"},
        {"a 1 KB location", "{\"command_id\":1280," + proof + ",\"userData\":{\"location\":\"" +
                                std::string(1024, 'x') + "\"}}"},
        {"a long skin key", "{\"command_id\":1280," + proof + ",\"userData\":{\"skins\":{\"" +
                                std::string(100, '1') + "\":true}}}"},
        {"many ring counts",
         "{\"command_id\":1280," + proof + ",\"userData\":{\"rings\":[" + manyRings + "]}}"},
        {"leaderboard rows from a client",
         "{\"command_id\":1103," + proof + ",\"topRatingData\":[{\"place\":1}],\"userWorldData\":{\"level\":0}}"},
        {"a long command hash", "{\"command_id\":1000,\"cmdHash\":\"" + std::string(5000, 'h') + "\"}"},
        {"a run's player with a huge name",
         "{\"command_id\":1102," + proof + ",\"userWorldData\":{\"level\":0,\"userData\":{\"name\":\"" +
             std::string(1000, 'n') + "\"}}}"},
    };
    for (const Case& c : cases) EXPECT_TRUE(sendText(me, c.text).empty()) << c.what;
    // Nothing of them was stored, and the player goes on as before.
    EXPECT_EQ(send(me, 1000)[0]->getUserData()->toJsonText(), before);
}

// Each case gets its own account and runs in a fixed order: set the stored profile, win the races,
// send the inflated 1280, then send it again. The races must come before the 1280, because they
// earn the gold and rings that it may claim.
TEST_F(Hostile, ProfileGainsAreClampedToWhatAcceptedMatchesEarned) {
    struct Case {
        const char* what;
        // The stored profile before the 1280, and the races won on level 0 (each 3-0 in 95.5 s) in between.
        int storedMoney;
        int storedRating;
        int wins;
        // Fills the profile the client sends. What it leaves unset is sent at its default and
        // counts as a claim too: a low amount of gold or rings stands as sent.
        std::function<void(UserData&)> sent;
        int rating;
        int money;
        int rings0;
        // These two sets hold skin ids as text, the form of the keys in the skins dictionary, and
        // are turned into numbers for getSkinUnlock. A skin in neither set is not checked.
        std::set<std::string> unlocked;
        std::set<std::string> locked;
        // The skin left selected. It falls back to 0 when the one asked for is not unlocked, as in
        // the cases asking for 105 or 210 without getting it.
        int skin;
    };
    // The largest 32-bit signed int. Adding even 1 to such a claim would overflow, so a sum of
    // stored and sent values would go wrong where a comparison does not.
    const int big = 2147483647;
    // Expected values are what was stored plus what was won, unless the client claims less gold or
    // rings. With 100 gold and rating 50 stored, one win gives 180 gold, rating 80 and 3 rings,
    // although 100000, 5000 and 50 are claimed.
    const std::vector<Case> cases = {
        {"nothing earned", 0, 0, 0,
         [&](UserData& p) {
             p.setRating(big);
             p.setMoney(big);
             p.setRings(0, big);
             p.setDoubleValue(true);
             p.getSkins()->setObject(engine::Bool::create(true), "105");
             p.getSkins()->setObject(engine::Bool::create(true), "12");
             p.getSkins()->setObject(engine::Bool::create(true), "999");
             p.getSkins()->setObject(engine::Bool::create(true), "0");
             p.setSkin(105);
         },
         0, 0, 0, {"0"}, {"105", "12"}, 0},
        {"one win: +30 rating, 80 gold, 3 rings", 100, 50, 1,
         [&](UserData& p) {
             p.setRating(5000);
             p.setMoney(100000);
             p.setRings(0, 50);
         },
         80, 180, 3, {}, {}, 0},
        {"two wins add up", 0, 0, 2,
         [&](UserData& p) {
             p.setRating(60);
             p.setMoney(160);
             p.setRings(0, 6);
         },
         60, 160, 6, {}, {}, 0},
        // The server applies every result itself: a 1280 moves the rating neither up nor down.
        {"a lower rating sent is not taken either", 0, 500, 0, [&](UserData& p) { p.setRating(498); }, 500, 0, 0, {}, {},
         0},
        {"a skin bought with gold held", 2500, 0, 0,
         [&](UserData& p) {
             // The client has already taken the price off: 2500 held less 2000 for skin 105 leaves
             // 500, so claim and result agree.
             p.setMoney(500);
             p.getSkins()->setObject(engine::Bool::create(true), "105");
             p.setSkin(105);
         },
         0, 500, 0, {"105"}, {}, 105},
        {"a skin taken without paying", 2500, 0, 0,
         [&](UserData& p) {
             // Claims the skin and the full 2500 together. The server takes the 2000 off itself,
             // so the answer is again 500 and the skin is granted rather than refused.
             p.setMoney(2500);
             p.getSkins()->setObject(engine::Bool::create(true), "105");
         },
         0, 500, 0, {"105"}, {}, 0},
        {"more skins than the gold pays for", 2500, 0, 0,
         [&](UserData& p) {
             // Skin 105 takes 2000 of the 2500, and the 500 left does not buy 210, so 210 stays
             // locked and cannot be selected. The gold ends at 0 and not 500, because the lower
             // amount sent stands.
             p.setMoney(0);
             p.getSkins()->setObject(engine::Bool::create(true), "105");
             p.getSkins()->setObject(engine::Bool::create(true), "210");
             p.setSkin(210);
         },
         0, 0, 0, {"105"}, {"210"}, 0},
        // Above level 1's threshold a win on level 0 adds 5.
        {"rating skins follow the rating that stands", 0, 1090, 1,
         [&](UserData& p) {
             // The stored 1090 plus 5 for the win gives 1095, and that figure, not the 1120
             // claimed, decides the skins: 1 and 2 open, 3 and 4 stay shut. The filler names no
             // gold or rings, so both are expected at 0 although a race was won.
             p.setRating(1120);
             for (const char* skin : {"1", "2", "3", "4"}) p.getSkins()->setObject(engine::Bool::create(true), skin);
         },
         1095, 0, 0, {"1", "2"}, {"3", "4"}, 0},
    };
    for (const Case& c : cases) {
        Player player = registerPlayer();
        editStored(player, [&](UserData& p) {
            p.setMoney(c.storedMoney);
            p.setRating(c.storedRating);
        });
        for (int i = 0; i < c.wins; ++i) {
            CmdData* run = envelope(player, 1102);
            // The 95500 ms passed to world() and to runText() must agree, as must the score of 3,
            // since a run whose stamps do not fit its claimed time or score is refused and would
            // earn nothing.
            run->setWorldData(world(0, 3, 95500, 0, runText(3, 95500)));
            ASSERT_EQ(send(player, run).size(), 1u) << c.what;
        }
        CmdData* update = envelope(player, 1280);
        update->setUserData(profileWith(c.sent));
        std::vector<CmdData*> replies = send(player, update);
        ASSERT_EQ(replies.size(), 1u) << c.what;
        // The answer tells the client what stands, and it is what the next get-all answers.
        UserData* stood = replies[0]->getUserData();
        ASSERT_NE(stood, nullptr);
        // Compares the whole profile as text, so a member that is answered but not stored, or
        // stored but not answered, fails here even if no later line looks at it.
        EXPECT_EQ(send(player, 1000)[0]->getUserData()->toJsonText(), stood->toJsonText()) << c.what;
        EXPECT_EQ(stood->getRating(), c.rating) << c.what;
        EXPECT_EQ(stood->getMoney(), c.money) << c.what;
        EXPECT_EQ(stood->getRings(0), c.rings0) << c.what;
        EXPECT_FALSE(stood->getDoubleValue()) << c.what;
        for (const std::string& skin : c.unlocked) EXPECT_TRUE(stood->getSkinUnlock(std::stoi(skin))) << c.what << skin;
        for (const std::string& skin : c.locked) EXPECT_FALSE(stood->getSkinUnlock(std::stoi(skin))) << c.what << skin;
        // Checked in every case, though only the first sends skin 999: an unknown id must leave no
        // entry at all, not merely a locked one.
        EXPECT_EQ(stood->getSkins()->objectForKey("999"), nullptr) << c.what;
        EXPECT_EQ(stood->getSkin(), c.skin) << c.what;
        // What was earned is spent: the same inflated profile again gains nothing more.
        std::vector<CmdData*> again = send(player, update);
        ASSERT_EQ(again.size(), 1u);
        // Bounded from above only, because the point is that a repeat cannot raise anything. Had
        // the first 1280 left its earnings unspent, the same claim would take them a second time.
        EXPECT_LE(again[0]->getUserData()->getRating(), c.rating) << c.what;
        EXPECT_LE(again[0]->getUserData()->getMoney(), c.money) << c.what;
    }
}

// A run whose stamps follow `points` scoring times, each point after a grab half a second before.
std::string runScoring(const std::vector<float>& points, float lastStamp, b2Vec2 position = b2Vec2(1.0f, 2.0f)) {
    // Builds the stamps in the order config, states, stars. All states share one position, so a
    // single bad argument puts the whole run out of bounds, while an empty list of points gives a
    // run that only moves.
    StampData* run = StampData::create();
    run->addConfigStamp(false, false, false);
    // Adds a state every 0.1 s from 0. The step is a float added up repeatedly, so the last state
    // lies close to lastStamp but need not fall exactly on it.
    for (float t = 0.0f; t <= lastStamp; t += 0.1f) run->addStateStamp(t, position, b2Vec2(0, 0), 0.0f);
    for (float point : points) {
        // The grab time is held at 0 or above: a point at 0.3 s gets its grab at 0.0 and not at
        // -0.2. With points less than half a second apart, a grab is added after a score that is
        // later in time: for 0.3 and 0.6 the order is 0.0, 0.3, 0.1, 0.6.
        run->addStarStamp(std::max(0.0f, point - 0.5f), StampData::StarStamp::Grabbed, "star_0_B");
        run->addStarStamp(point, StampData::StarStamp::Scored, "B");
    }
    return run->toJsonText();
}

// Every run claims the largest int as its rating, while the account starts at 340. A stored run
// must carry the rating the account had just before it, and a refused one gets no reply at all.
TEST_F(Hostile, ImpossibleRunsAreRefusedAndStoredRunsCarryTheServersRating) {
    Player me = registerPlayer();
    setRating(me, 340);
    struct Case {
        const char* what;
        int level;
        int score;
        int timeMs;
        std::string json;
        bool stored;
    };
    // Shared by three cases which differ only in the claimed time: 3000 ms fits the stamps, while
    // 0 and 1 ms contradict them.
    const std::string threeIn3s = runScoring({1.0f, 2.0f, 3.0f}, 3.0f);
    std::string withNul = runScoring({10.0f, 20.0f, 30.0f}, 30.0f);
    // Inserted before the closing brace, so the text stays one object. The length of 10 has to be
    // given, because a string built from the bare literal would end at the NUL and lose the rest
    // of the member.
    withNul.insert(withNul.size() - 1, std::string(",\"x\":\"a\0b\"", 10));
    StampData* noGrab = StampData::create();
    for (int i = 1; i <= 3; ++i) noGrab->addStarStamp(10.0f * i, StampData::StarStamp::Scored, "B");
    StampData* farRope = StampData::create();
    // 3e38 is still a finite float, the largest being about 3.4e38, so a test for infinity or NaN
    // alone would pass it. Squaring it for a distance overflows.
    farRope->addRopeStamp(1.0f, b2Vec2(1.0f, 1.0f), b2Vec2(1.0f, 3e38f));
    StampData* release = StampData::create();
    // One point lies at y = -1000, far outside any position accepted for a ball or a rope, yet
    // this run must be stored. A bounds check on rope points has to make an exception for this
    // form of release.
    release->addRopeStamp(1.0f, b2Vec2(0.0f, -1000.0f), b2Vec2(0.0f, 0.0f));
    StampData* longRope = StampData::create();
    longRope->addRopeLengthStamp(1.0f, 5000.0f);
    StampData* hugeForce = StampData::create();
    hugeForce->addForceStamp(1.0f, b2Vec2(1e30f, 0.0f));
    // Several rows stand in pairs around a limit. Three points in 3 s are stored, three in 1 s are
    // not. On a clock of 180 s, stamps up to 181.9 s pass and stamps up to 185 s do not. A race
    // with 1 point may end when the clock is out, but one with 2 points may not stop at 60 s. With
    // levels numbered from 0, levelCount() is the first number past the last level.
    const std::vector<Case> cases = {
        {"a quick but possible race", 0, 3, 3000, threeIn3s, true},
        {"time 0 with stamps to 3 s", 0, 3, 0, threeIn3s, false},
        {"time 1 with stamps to 3 s", 0, 3, 1, threeIn3s, false},
        {"three points in a second", 0, 3, 1000, runScoring({0.3f, 0.6f, 0.9f}, 1.0f), false},
        {"points without grabs", 0, 3, 30000, noGrab->toJsonText(), false},
        {"an unfinished race cut short", 0, 2, 60000, runScoring({10.0f, 20.0f}, 60.0f), false},
        {"stamps long after the finish", 0, 3, 30000, runScoring({10.0f, 20.0f, 30.0f}, 40.0f), false},
        {"a race out of time, closed at 181.9 s", 0, 1, 180000, runScoring({50.0f}, 181.9f), true},
        {"stamps past the clock", 0, 1, 180000, runScoring({50.0f}, 185.0f), false},
        {"positions at 3e38", 0, 0, 180000, runScoring({}, 1.0f, b2Vec2(3e38f, 3e38f)), false},
        {"positions outside the level", 1, 0, 180000, runScoring({}, 1.0f, b2Vec2(40.0f, 2.0f)), false},
        {"positions below the level", 2, 0, 180000, runScoring({}, 1.0f, b2Vec2(0.0f, -30.0f)), false},
        {"a rope to 3e38", 0, 0, 180000, farRope->toJsonText(), false},
        {"a released rope", 0, 0, 180000, release->toJsonText(), true},
        {"a rope longer than the level", 0, 0, 180000, longRope->toJsonText(), false},
        {"a huge push", 0, 0, 180000, hugeForce->toJsonText(), false},
        {"a level the server has no scene for", LevelManifest::shipped().levelCount(), 3, 30000, runScoring({10.0f, 20.0f, 30.0f}, 30.0f), false},
        {"a NUL byte in the run", 0, 3, 30000, withNul, false},
    };
    for (const Case& c : cases) {
        // The rating that stands when the run comes (the server's results move it, never the client's claim).
        std::optional<AccountRecord> before;
        // Read anew for each case, since every stored run may move the rating and the 340 set at
        // the start then no longer holds. The call must succeed and also find a record, hence the
        // two conditions.
        ASSERT_TRUE(store->findAccount(me.objectId, before) && before);
        CmdData* command = envelope(me, 1102);
        command->setWorldData(world(c.level, c.score, c.timeMs, 2147483647, c.json));
        std::vector<CmdData*> replies = send(me, command);
        ASSERT_EQ(replies.size(), c.stored ? 1u : 0u) << c.what;
        if (!c.stored) continue;
        std::optional<RunRecord> run;
        // The id comes from the server's reply, so this also proves that the id answered leads to
        // the stored row.
        ASSERT_TRUE(store->findRun(replies[0]->getWorldData()->getObjectId(), run));
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->rating, before->rating) << c.what;
        EXPECT_EQ(replies[0]->getWorldData()->getRating(), before->rating) << c.what;
    }
    // The quick race holds place 1 of its board with its true time; nothing refused got there.
    CmdData* ask = envelope(me, 1103);
    UserWorldData* level = UserWorldData::create();
    level->setLevel(0);
    ask->setWorldData(level);
    engine::Array* rows = send(me, ask)[0]->getTopRatingData();
    // Three of the cases are stored on level 0, all by the same player, yet the board has one row.
    // It is the 3-0 race in 3000 ms, not the two runs that used the full 180000 ms.
    ASSERT_EQ(rows->count(), 1u);
    EXPECT_EQ(rows->at<UserTopRatingData>(0)->getTime(), 3000);
}

TEST_F(Hostile, NamesAreNormalisedAndInvisibleOrControlCharactersRefused) {
    Player ann = registerPlayer();
    Player bob = registerPlayer();
    // Returns null when no reply came, after noting the failure, so that the loop below can stop
    // at its own assertion instead of reading from nothing.
    auto rename = [&](Player& player, const std::string& name) {
        UserData* wanted = UserData::create();
        wanted->setObjectId(player.objectId);
        wanted->setName(name);
        CmdData* command = envelope(player, 1281);
        command->setUserData(wanted);
        std::vector<CmdData*> replies = send(player, command);
        EXPECT_EQ(replies.size(), 1u) << name;
        return replies.empty() ? nullptr : replies[0];
    };
    struct Case {
        const char* what;
        Player* player;
        std::string name;
        // 1281 means the name was accepted, 3281 that it was refused. The stored name is compared
        // only after 1281.
        int answer;
        std::string stored;
    };
    // Order matters: ann takes the composed name first, so bob's e followed by U+0301 must collide
    // with it once composed. Names are spelled as UTF-8 bytes, and some literals are split because
    // a hex escape swallows every hex digit after it: the b in "\x8d" "b" would otherwise join the
    // escape. Two marks on a letter compose to one character and pass, while four on a Z are
    // refused.
    const std::vector<Case> cases = {
        {"NFC", &ann, "Am\xc3\xa9lie", 1281, "Am\xc3\xa9lie"},
        {"the same name in NFD", &bob, "Ame\xcc\x81lie", 3281, ""},
        {"NFD is stored as NFC", &bob, "Zoe\xcc\x88", 1281, "Zo\xc3\xab"},
        {"right-to-left override", &bob, "\xe2\x80\xae" "eilema", 3281, ""},
        {"left-to-right mark", &bob, "Ann\xe2\x80\x8e", 3281, ""},
        {"zero-width space", &bob, "Am\xe2\x80\x8b\xc3\xa9lie", 3281, ""},
        {"zero-width joiner", &bob, "Bo\xe2\x80\x8d" "b", 3281, ""},
        {"byte-order mark", &bob, "\xef\xbb\xbf" "Bob", 3281, ""},
        {"only spaces", &bob, "    ", 3281, ""},
        {"a no-break space", &bob, "Bob\xc2\xa0" "Bob", 3281, ""},
        {"a line separator", &bob, "Bob\xe2\x80\xa8", 3281, ""},
        {"stacked combining marks", &bob, "Z\xcc\x81\xcc\x82\xcc\x83\xcc\x84", 3281, ""},
        {"a leading combining mark", &bob, "\xcc\x81" "Bob", 3281, ""},
        {"two marks on a letter", &bob, "Ze\xcc\xa3\xcc\x82", 1281, "Z\xe1\xbb\x87"},
        {"a space inside", &bob, "Bob Two", 1281, "Bob Two"},
        {"Cyrillic", &bob, "\xd0\x91\xd0\xbe\xd0\xb1", 1281, "\xd0\x91\xd0\xbe\xd0\xb1"},
        {"a private-use character", &bob, "Bob\xee\x80\x80", 3281, ""},
        {"an overlong encoding", &bob, "B\xc0\xafob", 3281, ""},
    };
    for (const Case& c : cases) {
        CmdData* reply = rename(*c.player, c.name);
        ASSERT_NE(reply, nullptr) << c.what;
        EXPECT_EQ(reply->getCommand_id(), c.answer) << c.what;
        if (c.answer == 1281) {
            ASSERT_NE(reply->getUserData(), nullptr) << c.what;
            EXPECT_EQ(reply->getUserData()->getName(), c.stored) << c.what;
        }
    }
    EXPECT_EQ(send(ann, 1000)[0]->getUserData()->getName(), "Am\xc3\xa9lie");
}

class Names : public Hostile {
protected:
    // Returns the command id of the single reply, or 0 if there is not exactly one, which matches
    // neither 1281 nor 3281 and so fails any comparison. The text behind shown is left untouched
    // when the reply has no profile.
    int rename(Player& player, const std::string& name, std::string* shown = nullptr) {
        UserData* wanted = UserData::create();
        wanted->setObjectId(player.objectId);
        wanted->setName(name);
        CmdData* command = envelope(player, 1281);
        command->setUserData(wanted);
        std::vector<CmdData*> replies = send(player, command);
        if (replies.size() != 1u) return 0;
        if (shown && replies[0]->getUserData()) *shown = replies[0]->getUserData()->getName();
        return replies[0]->getCommand_id();
    }

    std::string nameOf(Player& player) {
        std::vector<CmdData*> replies = send(player, 1000);
        return replies.size() == 1u && replies[0]->getUserData() ? replies[0]->getUserData()->getName() : "";
    }

    // The name the stored account row carries.
    std::string storedName(const Player& player) {
        // Goes to the store directly, past the processor, so a difference between what the server
        // answers and what it saved can be seen.
        std::optional<AccountRecord> account;
        EXPECT_TRUE(store->findAccount(player.objectId, account));
        return account ? account->name : "";
    }
};

TEST_F(Names, NewAccountsGetADefaultNameOfTheirOwn) {
    // One capitalised ASCII word and a number from 1000 to 9999, with nothing between them.
    const std::regex shape("[A-Z][a-z]+[1-9][0-9]{3}");
    std::vector<Player> players;
    std::set<std::string> names;
    for (int i = 0; i < 24; ++i) {
        players.push_back(registerPlayer());
        const std::string name = nameOf(players.back());
        EXPECT_TRUE(std::regex_match(name, shape)) << name;
        // A default name must already be in normal form. Otherwise the account would show a name
        // that differs from the one a rename to the same text gives.
        EXPECT_EQ(NameRules::normalise(name), name);
        EXPECT_FALSE(NameRules::reserved(name)) << name;
        EXPECT_EQ(storedName(players.back()), name);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), players.size()) << "no two accounts start with the same name";

    // The default name is held like a renamed one: nobody else may take it or a look-alike of it.
    Player& ann = players[0];
    // References into the vector are taken only after the loop, because push_back may move the
    // elements and leave earlier references dangling.
    Player& bob = players[1];
    const std::string annName = nameOf(ann);
    std::string upper = annName;
    // The cast is needed because toupper is undefined for negative values other than EOF, and
    // plain char may be signed.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(rename(bob, annName), 3281);
    EXPECT_EQ(rename(bob, upper), 3281);
    // Given up by a rename, it is free again.
    ASSERT_EQ(rename(ann, "Ann"), 1281);
    EXPECT_EQ(rename(bob, annName), 1281);
}

TEST_F(Names, ARegistrationTakesTheFirstFreeDefaultNameOrNone) {
    // Its first name is taken between the draw and the database: the account gets the next one.
    Player ann = registerPlayer();
    // Login is run in its two halves, so that the test can act between them: prepareLogin draws
    // the candidate names, and executeLogin claims one in the database. Taking names[0] in between
    // forces the fall back to names[1].
    PreparedLogin prepared = processor->prepareLogin(kAppId, kSecret, loginBody("-1"));
    ASSERT_TRUE(prepared.registration);
    ASSERT_GE(prepared.names.size(), 3u);
    ASSERT_EQ(rename(ann, prepared.names[0]), 1281);
    LoginReply registered = processor->executeLogin(prepared);
    ASSERT_EQ(registered.status, 200);
    Player bob;
    bob.uid = field(registered.body, "uid");
    // The registration reply is read for the uid only. The token comes from a second, ordinary
    // login with that uid, which also shows that the new account can be used.
    bob.token = field(processor->login(kAppId, kSecret, loginBody(bob.uid)).body, "token");
    bob.objectId = prepared.account.objectId;
    EXPECT_EQ(nameOf(bob), prepared.names[1]);
    EXPECT_EQ(storedName(bob), prepared.names[1]);
    EXPECT_EQ(rename(ann, prepared.names[1]), 3281) << "the name bob got is his";

    // Every name it drew is taken: no account is made, the client is asked to try again.
    PreparedLogin unlucky = processor->prepareLogin(kAppId, kSecret, loginBody("-1"));
    std::vector<Player> holders;
    for (const std::string& name : unlucky.names) {
        // Each drawn name needs a holder of its own. Renaming one player through the list would
        // free every name but the last.
        holders.push_back(registerPlayer());
        ASSERT_EQ(rename(holders.back(), name), 1281) << name;
    }
    // As the store worker runs it: a request answered 503 is rolled back.
    ASSERT_TRUE(db->begin());
    EXPECT_EQ(processor->executeLogin(unlucky).status, 503);
    db->rollback();
    std::optional<AccountRecord> made;
    // The lookup itself must succeed and yield no record, so a failing database is not mistaken
    // for an account that was never made.
    ASSERT_TRUE(store->findAccount(unlucky.account.objectId, made));
    EXPECT_FALSE(made.has_value());
}

TEST_F(Names, LookAlikeNamesAreOneName) {
    Player ann = registerPlayer();
    Player bob = registerPlayer();
    struct Pair {
        const char* what;
        std::string first;
        std::string lookAlike;
    };
    // The forms differ in kind: other scripts, case, width, spacing and digits. In the ligature
    // row a single character, U+FB01, must match the two letters "Fi", so comparing character by
    // character is not enough.
    const std::vector<Pair> pairs = {
        {"a Cyrillic e", "Vega", "V\u0435ga"},
        {"two Cyrillic letters", "Vega", "V\u0435g\u0430"},
        {"small letters", "Vega", "vega"},
        {"capitals", "Vega", "VEGA"},
        {"fullwidth", "Vega", "\uff36\uff45\uff47\uff41"},
        {"mathematical bold", "Vega", "\U0001d415\U0001d41e\U0001d420\U0001d41a"},
        {"mathematical script", "Vega", "\U0001d4e5\U0001d4ee\U0001d4f0\U0001d4ea"},
        {"a trailing space", "Vega", "Vega "},
        {"leading spaces", "Vega", "  Vega"},
        {"a doubled space", "Nova Star", "Nova  Star"},
        {"a Ukrainian i", "Admin", "Adm\u0456n"},
        {"a Greek capital Nu", "Nova", "\u039dova"},
        {"a capital I for an l", "Rigel", "RigeI"},
        {"a zero for an o", "Polo", "P0lo"},
        {"a Roman numeral", "Deneb", "\u216eeneb"},
        {"a ligature", "Fire", "\ufb01re"},
        {"a Cherokee letter", "Vega", "\u13d9ega"},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        // Each round leaves the first name free for the next: ann takes it, bob fails with the
        // look-alike, ann moves to "Other ...", bob takes it and then goes back to "Bob". Without
        // that last step the next pair starting with "Vega" would fail here.
        ASSERT_EQ(rename(ann, pair.first), 1281);
        EXPECT_EQ(rename(bob, pair.lookAlike), 3281);
        // Whoever holds the name may take a look-alike of it that passes the rules themselves.
        EXPECT_EQ(rename(ann, "Other " + pair.first), 1281);
        EXPECT_EQ(rename(bob, pair.first), 1281) << "a name given up is free again";
        EXPECT_EQ(rename(bob, "Bob"), 1281);
    }
    std::string shown;
    EXPECT_EQ(rename(ann, "Vega"), 1281);
    // The new spelling has the same key as the old one, and the key is already ann's, so the check
    // must ask who holds it and not only whether it is taken.
    EXPECT_EQ(rename(ann, "VEGA", &shown), 1281) << "the holder changes the case of their own name";
    EXPECT_EQ(shown, "VEGA") << "names are shown as typed";
}

TEST_F(Names, BlankReservedAndMixedScriptNamesAreRefused) {
    Player ann = registerPlayer();
    // Asking for the name the account was given renames nothing.
    ASSERT_EQ(rename(ann, nameOf(ann)), 1281);
    ASSERT_EQ(rename(ann, "Ann"), 1281);
    struct Case {
        const char* what;
        std::string name;
        int answer;
        std::string shown;
    };
    // Reserved names are matched after folding case, width and spaces, but only as a whole, so
    // "Pendula Fan" passes. Mixing scripts is not refused outright: Latin with Greek is, Latin
    // with Han is not, and a name wholly in Cyrillic is fine. The digit row joins an ASCII 7 with
    // the Arabic-Indic digit U+0663.
    const std::vector<Case> cases = {
        {"a Braille blank", "\u2800", 3281, ""},
        {"a Braille blank after a name", "Vega\u2800", 3281, ""},
        {"a Hangul filler", "\u3164", 3281, ""},
        {"the seed opponent", "Pendula", 3281, ""},
        {"the seed opponent in capitals", "PENDULA", 3281, ""},
        {"the beginner seed", "rookie", 3281, ""},
        {"the medium seed", "Swinger", 3281, ""},
        {"the default name", "New Player", 3281, ""},
        {"the default name spaced out", " New   Player ", 3281, ""},
        {"the seed in fullwidth", "\uff30\uff45\uff4e\uff44\uff55\uff4c\uff41", 3281, ""},
        {"Latin with Greek", "\u03a9mega", 3281, ""},
        {"mixed digit systems", "Vega7\u0663", 3281, ""},
        {"spaces collapsed", "  Nova   Star ", 1281, "Nova Star"},
        {"one script other than Latin", "\u0412\u0435\u0433\u0430", 1281, "\u0412\u0435\u0433\u0430"},
        {"Latin with Han", "\u5c71\u7530 Taro", 1281, "\u5c71\u7530 Taro"},
        {"a seed's name inside a longer one", "Pendula Fan", 1281, "Pendula Fan"},
    };
    for (const Case& c : cases) {
        std::string shown;
        EXPECT_EQ(rename(ann, c.name, &shown), c.answer) << c.what;
        if (c.answer == 1281) EXPECT_EQ(shown, c.shown) << c.what;
    }
}

TEST_F(Names, AccountsOfAnOlderServerKeepTheirNamesAndTheOldestHoldsTheKey) {
    Player ann = registerPlayer();
    Player bob = registerPlayer();
    Player cat = registerPlayer();
    Player dan = registerPlayer();
    Player eve = registerPlayer();
    // As an older server left them: no key table, look-alike names claimed one by one, one these rules
    // refuse and one with a doubled space.
    ASSERT_TRUE(db->execute("DROP TABLE name_keys").ok);
    // Listed from oldest to youngest: created_ms runs 1000, 1001, 1002, 1003, so ann is the oldest
    // of the three whose names look like Vega. cat is left out and serves as the outsider who
    // tries for names held by others.
    const std::pair<Player*, std::string> old[] = {
        {&ann, "Vega"}, {&bob, "vega"}, {&dan, "V\u0435ga"}, {&eve, "Nova  Star"}};
    int64_t created = 1000;
    for (const auto& [player, name] : old) {
        ASSERT_TRUE(db->execute("UPDATE accounts SET name = ?, created_ms = ?, revision = revision + 1 WHERE object_id = ?",
                                {name, created++, player->objectId})
                        .ok);
        // The names table tells names apart by exact spelling, so "Vega" and "vega" both go in.
        // Only the key table that migrate() rebuilds treats them as one.
        ASSERT_TRUE(db->execute("INSERT INTO names (name, object_id) VALUES (?, ?)", {name, player->objectId}).ok);
    }
    std::string error;
    ASSERT_TRUE(store->migrate(error)) << error;
    ASSERT_TRUE(store->migrate(error)) << "a second start finds the keys in place: " << error;

    for (const auto& [player, name] : old) {
        std::optional<AccountRecord> account;
        ASSERT_TRUE(store->findAccount(player->objectId, account));
        ASSERT_TRUE(account);
        EXPECT_EQ(account->name, name) << "accounts keep their names as the older server stored them";
    }
    EXPECT_EQ(rename(cat, "VEGA"), 3281) << "the oldest holder's key came across";
    EXPECT_EQ(rename(cat, "Nova Star"), 3281) << "a name stored with a doubled space holds its key";
    // The key belongs to ann, so this passes only because bob asks for exactly the name he already
    // has. One changed letter, as in the next line, makes it a new claim and is refused.
    EXPECT_EQ(rename(bob, "vega"), 1281) << "a younger look-alike keeps its name";
    EXPECT_EQ(rename(bob, "Vega"), 3281) << "but a rename must pass";
    EXPECT_EQ(rename(ann, "VEGA"), 1281);
    // Must come before the next line: while dan still bore the old name, asking for it would be no
    // change, as with bob above, and would not test the rules.
    EXPECT_EQ(rename(dan, "Dan"), 1281);
    EXPECT_EQ(rename(dan, "V\u0435ga"), 3281) << "a name given up that the rules refuse is not taken again";
    EXPECT_EQ(rename(eve, "Nova Star"), 1281) << "the holder respaces their own name";
}

}  // namespace
