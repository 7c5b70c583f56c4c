// Bans, hidden runs, recent logins and the audit, seen through the game's own commands (1101, 1103, login)
// and the web pages' queries.
#include <gtest/gtest.h>

#include <algorithm>

#include "ProtocolFixture.h"
#include "engine/base/Values.h"
#include "protocol/UserTopRatingData.h"
#include "server/web/WebStore.h"

namespace {

// Each test starts from three registered accounts with one level 0 run apiece, so players[i] owns
// runIds[i]. Actions go through WebStore straight on the database. Their effects are then read
// back both through game envelopes and through the web queries, so the two views are checked
// against each other.
class Moderation : public ProtocolFixture {
protected:
    void SetUp() override {
        // Must be set before the base SetUp, which hands boardSize to the command processor as it
        // builds it. The base value of 3 would leave no room beyond the three players.
        boardSize = 50;
        ProtocolFixture::SetUp();
        for (int i = 0; i < 3; ++i) players.push_back(registerPlayer());
        // Finish times 60, 70 and 80 s; ratings 100, 200, 300.
        for (int i = 0; i < 3; ++i) {
            setRating(players[i], 100 * (i + 1));
            CmdData* command = envelope(players[i], 1102);
            // The world data and the stamps inside it are given the same score and time, here 3
            // points at 60, 70 or 80 s.
            command->setWorldData(world(0, 3, 60000 + 10000 * i, 0, runText(3, 60000 + 10000 * i)));
            std::vector<CmdData*> replies = send(players[i], command);
            ASSERT_EQ(replies.size(), 1u);
            // The acknowledgement of a 1102 carries the id of the stored run, which the tests
            // later use to hide it or look it up.
            runIds.push_back(replies[0]->getWorldData()->getObjectId());
            now += 1;
        }
    }

    // The object ids of a board as the game's 1103 answers it, in order.
    std::vector<std::string> board(Player& asker, int level) {
        // Level 0 asks for the board of that level's times; the tests pass -1 for the board by
        // rating. Anything but exactly one reply gives an empty list, and so does a reply without
        // rows.
        CmdData* command = envelope(asker, 1103);
        UserWorldData* asked = UserWorldData::create();
        asked->setLevel(level);
        command->setWorldData(asked);
        std::vector<CmdData*> replies = send(asker, command);
        std::vector<std::string> ids;
        if (replies.size() != 1) return ids;
        engine::Array* rows = replies[0]->getTopRatingData();
        for (size_t i = 0; rows && i < rows->count(); ++i)
            ids.push_back(rows->at<UserTopRatingData>(i)->getUserData()->getObjectId());
        return ids;
    }

    // The run 1101 hands `asker` on level 0.
    std::string opponent(Player& asker) {
        // An empty string means that no single reply with a run came back, so comparing it with a
        // run id fails the test without reading a null.
        CmdData* command = envelope(asker, 1101);
        command->setWorldData(world(0, 0, 0, 0, ""));
        std::vector<CmdData*> replies = send(asker, command);
        return replies.size() == 1 && replies[0]->getWorldData() ? replies[0]->getWorldData()->getObjectId() : "";
    }

    // With `ban` the target is an account's object id, otherwise a run id. The result tells
    // whether anything changed. A query that fails is reported by the expectation here, so callers
    // can read false as "no such target".
    bool act(bool ban, const std::string& target, bool on) {
        WebStore web(*db);
        AuditEntry entry{now, "alice", "127.0.0.1", on ? "on" : "off", target, "reason"};
        bool changed = false;
        EXPECT_TRUE(ban ? web.setBanned(target, on, entry, changed) : web.setHidden(target, on, entry, changed));
        return changed;
    }

    std::vector<Player> players;
    std::vector<std::string> runIds;
};

// Ratings are 100, 200 and 300, so the player at 300 is handed the run of the one at 200 (100
// away). Once that player is banned, the run of the one at 100 (200 away) is next.
TEST_F(Moderation, ABanTakesThePlayerOffEveryBoardThePoolAndTheLoginUntilLifted) {
    Player& banned = players[1];
    Player& asker = players[2];
    ASSERT_EQ(opponent(asker), runIds[1]);  // rating 200 is closest to 300
    ASSERT_TRUE(act(true, banned.objectId, true));

    EXPECT_EQ(board(asker, 0), (std::vector<std::string>{players[0].objectId, players[2].objectId}));
    const std::vector<std::string> ratings = board(asker, -1);
    EXPECT_EQ(std::count(ratings.begin(), ratings.end(), banned.objectId), 0);
    EXPECT_EQ(ratings.size(), 2u);
    EXPECT_EQ(opponent(asker), runIds[0]);
    WebBoardPage page;
    ASSERT_TRUE(WebStore(*db).boardPage(0, 0, 50, page));
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.total, 2);
    // Places are counted without the banned player: the 80 s run moves up from place 3 to place 2,
    // leaving no gap.
    EXPECT_EQ(page.rows[1].place, 2);
    std::optional<WebRun> run;
    ASSERT_TRUE(WebStore(*db).watchableRun(runIds[1], run));
    EXPECT_FALSE(run);
    std::optional<WebPlayer> profile;
    ASSERT_TRUE(WebStore(*db).player(banned.objectId, profile));
    EXPECT_FALSE(profile);

    LoginReply login = processor->login(kAppId, kSecret, loginBody(banned.uid));
    EXPECT_EQ(login.status, 403);
    EXPECT_NE(login.body.find("account banned"), std::string::npos);
    EXPECT_EQ(login.body.find("token"), std::string::npos);
    bool rejected = false;
    // This channel logged in before the ban, so the ban has to reach logins that are already open
    // as well as new ones.
    send(banned, envelope(banned, 1000), &rejected);
    EXPECT_TRUE(rejected);

    ASSERT_TRUE(act(true, banned.objectId, false));
    // Sent before the new login below, because a fresh login makes the token this channel holds
    // stale.
    EXPECT_EQ(send(banned, 1000).size(), 1u) << "the channel the player still holds works again";
    EXPECT_EQ(board(asker, 0).size(), 3u);
    EXPECT_EQ(processor->login(kAppId, kSecret, loginBody(banned.uid)).status, 200);
}

// The hidden run is its player's only one on level 0, so the player drops off that board
// altogether.
TEST_F(Moderation, AHiddenRunLeavesTheBoardThePoolAndTheViewerUntilRestored) {
    Player& asker = players[2];
    ASSERT_TRUE(act(false, runIds[1], true));
    EXPECT_EQ(board(asker, 0), (std::vector<std::string>{players[0].objectId, players[2].objectId}));
    EXPECT_EQ(opponent(asker), runIds[0]);
    std::optional<WebRun> run;
    ASSERT_TRUE(WebStore(*db).watchableRun(runIds[1], run));
    EXPECT_FALSE(run);
    // Hiding is by run: the player stays on the rating board.
    EXPECT_EQ(board(asker, -1).size(), 3u);

    ASSERT_TRUE(act(false, runIds[1], false));
    EXPECT_EQ(opponent(asker), runIds[1]);
    ASSERT_TRUE(WebStore(*db).watchableRun(runIds[1], run));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->player.objectId, players[1].objectId);
}

TEST_F(Moderation, ActionsOnWhatDoesNotExistChangeNothingAndEveryOtherIsAudited) {
    // Well-formed ids that belong to no account or run: the calls succeed, report no change and
    // add nothing to the audit, which holds two entries at the end.
    EXPECT_FALSE(act(true, "0123456789abcdef0123456789abcdef", true));
    EXPECT_FALSE(act(false, "0123456789abcdef0123456789abcdef", true));
    ASSERT_TRUE(act(true, players[0].objectId, true));
    // Moving the clock gives the two entries different times, so the newest-first order checked
    // below is definite.
    now += 5;
    ASSERT_TRUE(act(false, runIds[2], true));
    std::vector<AuditEntry> audit;
    ASSERT_TRUE(WebStore(*db).audit(10, audit));
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0].target, runIds[2]);
    EXPECT_EQ(audit[1].target, players[0].objectId);
    EXPECT_EQ(audit[1].operatorName, "alice");
    EXPECT_EQ(audit[1].atMs, now - 5);
}

TEST_F(Moderation, BoardPagesNumberPlacesOverTheWholeBoardLikeTheGamesAnswer) {
    WebBoardPage second;
    // Skips two rows and asks for two more. Only one of the three is left, yet its place is 3 and
    // the total still counts the whole board.
    ASSERT_TRUE(WebStore(*db).boardPage(0, 2, 2, second));
    ASSERT_EQ(second.rows.size(), 1u);
    EXPECT_EQ(second.total, 3);
    EXPECT_EQ(second.rows[0].place, 3);
    EXPECT_EQ(second.rows[0].player.objectId, board(players[0], 0).back());
    EXPECT_EQ(second.rows[0].timeMs, 80000);
    EXPECT_TRUE(second.rows[0].watchable);
    std::optional<WebPlayer> profile;
    ASSERT_TRUE(WebStore(*db).player(players[1].objectId, profile));
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->best.size(), 1u);
    EXPECT_EQ(profile->best[0].place, 2);
}

TEST_F(Moderation, TheConsoleKeepsTheLastTwentyLoginsOfAnAccountNewestFirst) {
    for (int i = 0; i < 25; ++i) {
        now += 1000;
        ASSERT_EQ(processor->login(kAppId, kSecret, loginBody(players[0].uid)).status, 200);
    }
    std::vector<ConsoleLogin> logins;
    // Asks for 50 so that the limit of 20 is not the caller's. The logins are a second apart, so
    // the twentieth newest lies 19 steps before the last.
    ASSERT_TRUE(WebStore(*db).recentLogins(players[0].objectId, 50, logins));
    ASSERT_EQ(logins.size(), 20u);
    EXPECT_EQ(logins.front().atMs, now);
    EXPECT_EQ(logins.back().atMs, now - 19 * 1000);
    // Found by any part of the name, in any case.
    for (size_t i = 0; i < players.size(); ++i)
        ASSERT_TRUE(db->execute("UPDATE accounts SET name = ? WHERE object_id = ?",
                                {"Star Player " + std::to_string(i), players[i].objectId})
                        .ok);
    std::vector<ConsolePlayer> found;
    ASSERT_TRUE(WebStore(*db).findPlayers("star PLAY", 10, found));
    EXPECT_EQ(found.size(), 3u);
    ASSERT_TRUE(WebStore(*db).findPlayers("100%", 10, found));
    EXPECT_TRUE(found.empty());
}

}  // namespace
