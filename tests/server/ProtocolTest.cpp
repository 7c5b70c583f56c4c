/*
 * Drives the server's command processor from the outside: it logs players in, sends numbered
 * commands as JSON envelopes and compares the replies, stored rows and boards with what the
 * protocol promises. A test first registers a player, which yields a uid and a token, then wraps
 * commands in envelopes that carry both and sends them over the player's channel, whose state
 * lasts from one send to the next. The fixture supplies the processor, the store, the database,
 * the clock `now` and `boardSize`. Tests that need a smaller board set that size and run SetUp
 * again before they register players.
 */
#include <gtest/gtest.h>

#include "ProtocolFixture.h"
#include "engine/base/Values.h"
#include "protocol/LevelManifest.h"
#include "protocol/UserTopRatingData.h"
#include "server/pipeline/RunText.h"
#include "server/rules/Credentials.h"

namespace {

using Protocol = ProtocolFixture;

TEST_F(Protocol, LoginRefusesWrongKeysAndBadBodies) {
    struct Case {
        const char* appId;
        const char* secret;
        std::string body;
        int status;
    };
    // The status tells two kinds of refusal apart. Well-formed requests with a wrong app id,
    // secret or shared key get 403, while bodies that cannot be used get 400: text that is not
    // JSON, an array, a uid sent as a number, or a missing cmdHash. A cmdHash without a colon is
    // still a string in the right place, so it counts as a wrong key and gets 403.
    const std::vector<Case> cases = {
        {"wrong", kSecret, loginBody("-1"), 403},
        {kAppId, "wrong", loginBody("-1"), 403},
        {"", "", loginBody("-1"), 403},
        {kAppId, kSecret, loginBody("-1", "not-the-key"), 403},
        {kAppId, kSecret, "{\"uid\":\"-1\", \"cmdHash\":\"no colon here\"}", 403},
        {kAppId, kSecret, "not json", 400},
        {kAppId, kSecret, "[1,2]", 400},
        {kAppId, kSecret, "{\"uid\":-1, \"cmdHash\":\"a:gnUUH-rimS-b3hn\"}", 400},
        {kAppId, kSecret, "{\"uid\":\"-1\"}", 400},
    };
    for (const Case& c : cases) {
        const LoginReply reply = processor->login(c.appId, c.secret, c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        // Whatever the reason, a refusal must carry an error code and must not hand out a token,
        // so both are checked for 400 and 403 alike.
        EXPECT_NE(reply.body.find("errorCode"), std::string::npos) << c.body;
        EXPECT_EQ(field(reply.body, "token"), "") << c.body;
    }
}

TEST_F(Protocol, RegistrationGivesUnguessableIdsAndLoginRenewsTheToken) {
    // The uid "-1" asks for a new account. Registering twice with the same body must create two
    // accounts with different uids, which is also why two rows are expected in the database below.
    const LoginReply first = processor->login(kAppId, kSecret, loginBody("-1"));
    const LoginReply second = processor->login(kAppId, kSecret, loginBody("-1"));
    const std::string uid = field(first.body, "uid");
    EXPECT_TRUE(Credentials::looksLikeSecret(uid));
    EXPECT_TRUE(Credentials::looksLikeSecret(field(first.body, "token")));
    EXPECT_NE(uid, field(second.body, "uid"));

    // The database keeps only digests: neither the user id nor a token is stored as such.
    SqlResult rows = db->execute("SELECT uid_hash, token_hash, profile FROM accounts");
    ASSERT_EQ(rows.rows.size(), 2u);
    for (const SqlRow& row : rows.rows) {
        // Looks for the first player's plain uid as a substring in the selected columns of both
        // rows, so a uid embedded in the profile text would be found as well as one stored by
        // itself.
        for (const auto& column : row) EXPECT_EQ(column->find(uid), std::string::npos);
    }

    Player player;
    player.uid = uid;
    player.token = field(first.body, "token");
    const std::string oldToken = player.token;
    // Logging in with a known uid renews the token but does not repeat the uid, which the client
    // already has. The empty field below is therefore the expected answer, not an error.
    const LoginReply login = processor->login(kAppId, kSecret, loginBody(uid));
    EXPECT_EQ(login.status, 200);
    EXPECT_EQ(field(login.body, "uid"), "");
    player.token = field(login.body, "token");
    EXPECT_NE(player.token, oldToken);

    bool rejected = true;
    EXPECT_EQ(send(player, 1000).size(), 1u);
    // The old token goes back onto the channel that has just accepted the new one. It must still
    // be rejected: a channel that has proved an account does not vouch for other credentials sent
    // over it.
    player.token = oldToken;
    EXPECT_TRUE(send(player, envelope(player, 1000), &rejected).empty());
    EXPECT_TRUE(rejected);
}

// A channel keeps the digests of the credentials it read last; an envelope with other ones on the same
// channel is proved by its own, whatever came before.
TEST_F(Protocol, EachEnvelopeIsProvedByItsOwnCredentialsOnAChannelThatKnowsOthers) {
    const Player ann = registerPlayer();
    const Player bob = registerPlayer();
    Player annWithBobsToken = ann;
    annWithBobsToken.token = bob.token;
    Player bobWithAnnsToken = bob;
    bobWithAnnsToken.token = ann.token;
    // The order matters. Each mixed pair comes right after an envelope that was accepted, when the
    // channel and the kept digests hold valid credentials for one half of the pair, and an
    // accepted envelope follows it to show that the refusal did no lasting harm. Both halves of a
    // mixed pair are genuine, but they belong to different accounts.
    const struct {
        const Player* player;
        bool accepted;
    } steps[] = {{&ann, true}, {&ann, true}, {&annWithBobsToken, false},
                 {&ann, true}, {&bob, true}, {&bobWithAnnsToken, false},
                 {&bob, true}};
    // Declared outside the loop so that they survive from step to step. Fresh objects per step
    // would leave nothing from an earlier player to confuse with the current one, and the test
    // would prove little.
    KnownCredentials known;
    ChannelState channel;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.player->uid + " " + step.player->token);
        const PreparedEnvelope prepared =
            processor->prepare(envelope(*step.player, 1000)->toJsonText(), "test", &known);
        // The digests must match the credentials of this very envelope even when `known` was
        // filled by another player. This is checked for refused steps too, because preparing an
        // envelope does not decide whether it is accepted.
        EXPECT_EQ(prepared.uidHash, Credentials::digest(step.player->uid));
        EXPECT_EQ(prepared.tokenHash, Credentials::digest(step.player->token));
        ChannelReply reply;
        onStore(
            [&]() {
                // The reply is assigned to a variable outside the callback because the callback
                // itself returns just whether storage worked. A rejected login is not a storage
                // failure, so it still returns true.
                reply = processor->execute(prepared, channel, "test");
                return !reply.storageFailed;
            },
            &channel);
        EXPECT_EQ(reply.rejected, !step.accepted);
    }
    // Comes after the loop so that no pooled object is released while a reply is still being read.
    engine::AutoreleasePool::shared().drain();
}

TEST_F(Protocol, AChannelIsProvedOnceAndANewerLoginEndsItsRights) {
    // The registration's token opens a channel by itself (no login in between).
    const LoginReply registered = processor->login(kAppId, kSecret, loginBody("-1"));
    Player first;
    first.uid = field(registered.body, "uid");
    first.token = field(registered.body, "token");
    // The first send starts from an empty channel, so the token from the registration has to prove
    // the account here. The second send below finds the account already kept in the channel.
    std::vector<CmdData*> hello = send(first, 1000);
    ASSERT_EQ(hello.size(), 1u);
    ASSERT_TRUE(hello[0]->getUserData());
    first.objectId = hello[0]->getUserData()->getObjectId();
    ASSERT_TRUE(first.channel.account.has_value()) << "the channel keeps what it proved";
    EXPECT_EQ(send(first, 1000).size(), 1u);

    // A profile changed elsewhere (another server process) is read again, not served from the channel.
    editStored(first, [](UserData& profile) { profile.setMoney(777); });
    // The channel still holds its proved account at this point, so the 777 can only come from a
    // fresh read of the stored profile.
    hello = send(first, 1000);
    ASSERT_EQ(hello.size(), 1u);
    ASSERT_TRUE(hello[0]->getUserData());
    EXPECT_EQ(hello[0]->getUserData()->getMoney(), 777);

    // The player logs in again (another device): the new login's channel works, the old one no longer.
    const LoginReply again = processor->login(kAppId, kSecret, loginBody(first.uid));
    // Copying the player also copies its channel with the proved account in it. The channel has to
    // be reset, or the second device would start with rights it had not yet proved.
    Player second = first;
    second.channel = ChannelState{};
    second.token = field(again.body, "token");
    ASSERT_NE(second.token, first.token);
    EXPECT_EQ(send(second, 1000).size(), 1u);
    // Tried twice because the first refusal may change what the channel holds. The second attempt
    // shows that the old token cannot prove itself afresh afterwards.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool rejected = false;
        EXPECT_TRUE(send(first, envelope(first, 1000), &rejected).empty());
        EXPECT_TRUE(rejected) << "attempt " << attempt;
    }
    // The refused attempts with the old token must not have cost the newer login its rights.
    EXPECT_EQ(send(second, 1000).size(), 1u);
}

TEST_F(Protocol, UnknownUserGetsAnErrorCodeThatMakesTheClientRegister) {
    for (const std::string uid : {"0123456789abcdef0123456789abcdef", "not-an-id", ""}) {
        // A uid of the right form that nobody has, one of the wrong form and an empty one get the
        // same answer. The status stays 200, unlike the 400 and 403 of a refused request, and the
        // client learns of the problem from an errorCode object in the body.
        const LoginReply reply = processor->login(kAppId, kSecret, loginBody(uid));
        EXPECT_EQ(reply.status, 200) << uid;
        EXPECT_NE(reply.body.find("\"errorCode\":{"), std::string::npos) << uid;
        EXPECT_EQ(field(reply.body, "token"), "") << uid;
    }
}

TEST_F(Protocol, EnvelopesWithoutALiveLoginAreDropped) {
    Player player = registerPlayer();
    struct Case {
        const char* what;
        std::string uid;
        std::string token;
        std::string hash;
    };
    // Each case keeps part of the credentials valid where it can: a real uid with a fresh token, a
    // real token with a fresh uid, the two exchanged, or both right with a wrong shared key. So no
    // single correct part may be enough. The part of the hash after the colon is the shared key.
    const std::vector<Case> cases = {
        {"wrong token", player.uid, Credentials::newSecret(), std::string("x:") + kShared},
        {"token of nobody", Credentials::newSecret(), player.token, std::string("x:") + kShared},
        {"swapped", player.token, player.uid, std::string("x:") + kShared},
        {"empty", "", "", std::string("x:") + kShared},
        {"wrong shared key", player.uid, player.token, "x:wrong"},
    };
    for (const Case& c : cases) {
        // Starts from an envelope that would be accepted and then overwrites uid, token and hash,
        // so that the credentials are the one thing that can cause the drop.
        CmdData* command = envelope(player, 1000);
        command->setUid(c.uid);
        command->setToken(c.token);
        command->setCmdHash(c.hash);
        bool rejected = false;
        EXPECT_TRUE(send(player, command, &rejected).empty()) << c.what;
        EXPECT_TRUE(rejected) << c.what;
    }
    // Malformed text is dropped without counting as a login failure.
    for (const std::string text : {"", "{", "[]", "null", "{\"command_id\":1000}"}) {
        bool rejected = false;
        // The texts fail at different depths: empty and cut-off JSON, valid JSON that is not an
        // object, and an object that has a command but no credentials.
        EXPECT_TRUE(sendText(player, text, &rejected).empty()) << text;
    }
}

TEST_F(Protocol, GetAllAnswersTheStoredProfileWithServerFields) {
    Player player = registerPlayer();
    std::vector<CmdData*> replies = send(player, 1000);
    ASSERT_EQ(replies.size(), 1u);
    // The get-all command 1000 is answered under another number, 1999. Other commands, such as
    // 1280 and 1102, are answered under their own.
    EXPECT_EQ(replies[0]->getCommand_id(), 1999);
    UserData* profile = replies[0]->getUserData();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(Credentials::looksLikeSecret(profile->getObjectId()));
    EXPECT_FALSE(profile->getUpdated().empty());
    // The client's default name must have been replaced by one the server chose, and an empty name
    // would not do either.
    EXPECT_NE(profile->getName(), "New Player");
    EXPECT_FALSE(profile->getName().empty());
    // The credentials stay out of the reply, both in the profile and in the envelope around it.
    EXPECT_EQ(profile->getUser_id(), "");
    EXPECT_EQ(replies[0]->getToken(), "");
    EXPECT_EQ(replies[0]->getUid(), "");
}

TEST_F(Protocol, UpdateStoresTheProfileButTheServerOwnsItsFields) {
    Player player = registerPlayer();
    // Stamp and name are read before anything is changed, so that the later checks can tell a kept
    // name from a renamed one and a renewed stamp from the first one.
    const std::string firstStamp = send(player, 1000)[0]->getUserData()->getUpdated();
    const std::string givenName = send(player, 1000)[0]->getUserData()->getName();
    // One race won on level 1: up to 30 rating, 80 gold and 3 rings.
    CmdData* run = envelope(player, 1102);
    // The race has to be uploaded before the profile that claims its rewards. The update below
    // claims exactly 80 gold, 30 rating and 3 rings on level 1, the most this race can give.
    run->setWorldData(world(1, 3, 90000, 0, runText(3, 90000)));
    ASSERT_EQ(send(player, run).size(), 1u);

    UserData* local = UserData::create();
    // Object id, stamp, name, user id and the update flag belong to the server, so the client
    // fills them with values that must not come back. Money, rating, rings and skins are the
    // client's part of the profile and are expected to be stored.
    local->setObjectId("someone-else");
    local->setUpdated("forged");
    local->setName("Sneaky Rename");
    local->setUser_id(player.uid);
    local->setMoney(80);
    local->setRating(30);
    local->setNeedUpdate(true);
    local->setRings(1, 3);
    local->getSkins()->setObject(engine::Bool::create(true), "0");
    // A skin entry set to false is stored as well, which is why the count below is 2 although just
    // skin 0 is unlocked.
    local->getSkins()->setObject(engine::Bool::create(false), "3");
    CmdData* update = envelope(player, 1280);
    update->setUserData(local);
    std::vector<CmdData*> replies = send(player, update);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]->getCommand_id(), 1280);
    UserData* stored = replies[0]->getUserData();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getObjectId(), player.objectId);
    EXPECT_NE(stored->getUpdated(), firstStamp);
    EXPECT_NE(stored->getUpdated(), "forged");
    EXPECT_EQ(stored->getName(), givenName);
    EXPECT_EQ(stored->getUser_id(), "");
    EXPECT_FALSE(stored->getNeedUpdate());
    EXPECT_EQ(stored->getMoney(), 80);
    EXPECT_EQ(stored->getRating(), 30);
    EXPECT_EQ(stored->getRings(1), 3);
    EXPECT_TRUE(stored->getSkinUnlock(0));
    EXPECT_EQ(stored->getSkins()->count(), 2u);

    // Stored for good: the next get-all answers the same profile and stamp.
    UserData* again = send(player, 1000)[0]->getUserData();
    // Comparing the whole text covers every field at once, including the stamp: reading a profile
    // must not renew it.
    EXPECT_EQ(again->toJsonText(), stored->toJsonText());

    // Every accepted change gets a new stamp, even within the same millisecond.
    std::vector<CmdData*> second = send(player, update);
    EXPECT_NE(second[0]->getUserData()->getUpdated(), stored->getUpdated());
}

TEST_F(Protocol, RenameClaimsFreeNamesAndRefusesTakenOrBadOnes) {
    Player ann = registerPlayer();
    Player bob = registerPlayer();
    // The object id is a separate argument so that the last part of the test can name another
    // player's profile. The answer is 1281 for a successful rename and 3281 for a refused name.
    auto rename = [&](Player& player, const std::string& name, const std::string& objectId) {
        UserData* wanted = UserData::create();
        wanted->setObjectId(objectId);
        wanted->setName(name);
        CmdData* command = envelope(player, 1281);
        command->setUserData(wanted);
        return send(player, command);
    };
    struct Case {
        Player* player;
        std::string name;
        int answer;  // 0: no answer
    };
    // The cases build on each other and must keep their order. Ann takes "Ann", Bob is refused it,
    // and Ann may ask for her own name again. Once she becomes "Annie" the name is free, so Bob
    // gets it and Ann cannot take it back. Then come the bad names for Bob: empty, 49 characters
    // long, with a control character, and with a byte that is not valid UTF-8. The last case shows
    // that accented letters in valid UTF-8 are accepted.
    const std::vector<Case> cases = {
        {&ann, "Ann", 1281},
        {&bob, "Ann", 3281},
        {&ann, "Ann", 1281},
        {&ann, "Annie", 1281},
        {&bob, "Ann", 1281},
        {&ann, "Ann", 3281},
        {&bob, "", 3281},
        {&bob, std::string(49, 'x'), 3281},
        {&bob, "tab\there", 3281},
        {&bob, "bad\xff", 3281},
        {&bob, "\xc3\xa9t\xc3\xa9", 1281},
    };
    for (const Case& c : cases) {
        std::vector<CmdData*> replies = rename(*c.player, c.name, c.player->objectId);
        ASSERT_EQ(replies.size(), 1u) << c.name;
        EXPECT_EQ(replies[0]->getCommand_id(), c.answer) << c.name;
        if (c.answer == 1281) {
            ASSERT_NE(replies[0]->getUserData(), nullptr);
            EXPECT_EQ(replies[0]->getUserData()->getName(), c.name);
        } else {
            // A refusal carries no profile, so the client cannot mistake it for a new state to
            // adopt.
            EXPECT_EQ(replies[0]->getUserData(), nullptr) << c.name;
        }
    }
    // Ann's last request was the refused one for "Ann", so this also shows that a refused rename
    // leaves the old name in place.
    EXPECT_EQ(send(ann, 1000)[0]->getUserData()->getName(), "Annie");
    // Renaming somebody else's profile is not answered at all.
    EXPECT_TRUE(rename(ann, "Mallory", bob.objectId).empty());
    EXPECT_EQ(send(bob, 1000)[0]->getUserData()->getName(), "\xc3\xa9t\xc3\xa9");
}

TEST_F(Protocol, OpponentIsTheClosestRatedOtherPlayerOrTheSeed) {
    Player me = registerPlayer();
    auto ask = [&](int level) {
        CmdData* command = envelope(me, 1101);
        UserWorldData* asked = UserWorldData::create();
        asked->setLevel(level);
        asked->setVersion(1);
        command->setWorldData(asked);
        return send(me, command);
    };
    // The rating is set before the run is sent, and the run carries the same number, so that
    // profile and run agree when the opponent search compares ratings.
    auto storeRunOf = [&](Player& player, int level, int rating) {
        setRating(player, rating);
        CmdData* command = envelope(player, 1102);
        command->setWorldData(world(level, 3, 90000, rating, runText(3, 90000)));
        ASSERT_EQ(send(player, command).size(), 1u);
    };
    // I have opened level 1. A fresh server answers with its seed run.
    const int opens = LevelManifest::shipped().openingRating(1);
    setRating(me, opens);
    std::vector<CmdData*> seeded = ask(1);
    ASSERT_EQ(seeded.size(), 1u);
    EXPECT_EQ(seeded[0]->getCommand_id(), 2102);
    UserWorldData* seed = seeded[0]->getWorldData();
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(seed->getLevel(), 1);
    EXPECT_EQ(seed->getScore(), 3);
    EXPECT_FALSE(seed->getWorldDataJson().empty());
    ASSERT_NE(seed->getUserData(), nullptr);
    EXPECT_EQ(seed->getUserData()->getName(), "Pendula");
    // My own run is never my opponent.
    storeRunOf(me, 1, opens);
    // My own run has exactly my rating, a distance of 0, and would win on closeness alone. Getting
    // the seed again shows that the asker's runs are left out of the search.
    EXPECT_EQ(ask(1)[0]->getWorldData()->getObjectId(), seed->getObjectId());

    Player near = registerPlayer();
    Player far = registerPlayer();
    Player other = registerPlayer();
    // Measured from my rating, the first run is 500 away and the second 40, so the second must
    // win. The farther one is stored first, so picking the earliest run would fail the test. The
    // third player's run is on level 2 and must not be considered for level 1.
    storeRunOf(far, 1, opens + 500);
    storeRunOf(near, 1, opens + 40);
    storeRunOf(other, 2, LevelManifest::shipped().openingRating(2));
    std::vector<CmdData*> found = ask(1);
    ASSERT_EQ(found.size(), 1u);
    UserWorldData* opponent = found[0]->getWorldData();
    EXPECT_EQ(opponent->getRating(), opens + 40);
    EXPECT_EQ(opponent->getUserData()->getObjectId(), near.objectId);
    // Only what the opponent's screen needs travels: no account id, no gold.
    EXPECT_EQ(opponent->getUserData()->getUser_id(), "");
    // Searches the whole reply for the uid, so that it would also be found in a nested field which
    // the check above does not look at.
    EXPECT_EQ(opponent->toJsonText().find(near.uid), std::string::npos);

    // No seed and no run on a level I have opened: no answer; a level out of range: no answer either.
    setRating(me, LevelManifest::shipped().openingRating(7));
    EXPECT_TRUE(ask(7).empty());
    EXPECT_TRUE(ask(-1).empty());
    EXPECT_TRUE(ask(100).empty());
}

TEST_F(Protocol, RunsAreValidatedBeforeTheyAreStored) {
    Player me = registerPlayer();
    struct Case {
        const char* what;
        int level;
        int score;
        int timeMs;
        int version;
        std::string json;
        bool stored;
    };
    const std::string good = runText(3, 95500);
    std::string backwards = runText(1, 180000);
    // Most refused cases break one rule and keep the rest plausible. The clock is 180000 ms: a
    // finished race has score 3 and a shorter time, an unfinished one has the full time. The score
    // must agree with the run text, so claiming 2 with the text of a run that reached 1 is
    // refused. In "times go back" the second stamp begins at the seventh number, and its time 4
    // follows 5. The value 1e300 is valid JSON but too big for a float, where it becomes infinite.
    const std::vector<Case> cases = {
        {"finished race", 0, 3, 95500, 1, good, true},
        {"time ran out at 1", 1, 1, 180000, 1, runText(1, 180000), true},
        {"no stamps", 2, 0, 180000, 1, "{\"version\":1,\"configStamp\":[false,false,false]}", true},
        {"score without stamps", 0, 2, 180000, 1, runText(1, 180000), false},
        {"score above 3", 0, 4, 90000, 1, runText(3, 90000), false},
        {"negative score", 0, -1, 90000, 1, runText(0, 90000), false},
        {"time past the clock", 0, 3, 200000, 1, runText(3, 90000), false},
        {"stamp past the clock", 0, 3, 180000, 1, runText(3, 190000), false},
        {"negative time", 0, 3, -5, 1, good, false},
        {"record version", 0, 3, 95500, 2, good, false},
        {"level out of range", 100, 3, 95500, 1, good, false},
        {"negative level", -1, 3, 95500, 1, good, false},
        {"not a run", 0, 0, 180000, 1, "{\"stateStamps\":[1,2,3]}", false},
        {"not JSON", 0, 0, 180000, 1, "garbage", false},
        {"empty", 0, 0, 180000, 1, "", false},
        {"too large", 0, 0, 180000, 1, "{\"version\":1,\"pad\":\"" + std::string(600 * 1024, 'x') + "\"}",
         false},
        {"times go back", 0, 0, 180000, 1,
         "{\"version\":1,\"stateStamps\":[5,0,0,0,0,0,4,0,0,0,0,0],\"configStamp\":[false,false,false]}",
         false},
        {"infinite position", 0, 0, 180000, 1,
         "{\"version\":1,\"forceStamps\":[1,1e300,0],\"configStamp\":[false,false,false]}", false},
        {"unknown star type", 0, 0, 180000, 1,
         "{\"version\":1,\"starStamps\":[1,7,\"star_0_B\"],\"configStamp\":[false,false,false]}", false},
    };
    for (const Case& c : cases) {
        UserWorldData* data = world(c.level, c.score, c.timeMs, 55, c.json);
        // Set after world() has built the data, so that a case can carry a record version other
        // than the accepted 1.
        data->setVersion(c.version);
        CmdData* command = envelope(me, 1102);
        command->setWorldData(data);
        std::vector<CmdData*> replies = send(me, command);
        ASSERT_EQ(replies.size(), c.stored ? 1u : 0u) << c.what;
        // For a refused run, getting no reply is the whole expectation. There is no
        // acknowledgement whose id could be looked up.
        if (!c.stored) continue;
        EXPECT_EQ(replies[0]->getCommand_id(), 1102);
        UserWorldData* ack = replies[0]->getWorldData();
        ASSERT_NE(ack, nullptr);
        std::optional<RunRecord> run;
        // The acknowledgement's object id is the key of the stored run. The size limit below is
        // half the text plus 64 bytes, which leaves room for packing overhead on short texts: the
        // 47 characters of "no stamps" give 23 + 64, so the packed form must stay under 87 bytes.
        ASSERT_TRUE(store->findRun(ack->getObjectId(), run));
        ASSERT_TRUE(run.has_value()) << c.what;
        // Kept packed, and read back as it was sent.
        EXPECT_LT(run->world.size(), c.json.size() / 2 + 64) << c.what;
        EXPECT_EQ(RunText::unpack(run->world), c.json);
        EXPECT_EQ(run->score, c.score);
        EXPECT_EQ(run->timeMs, c.timeMs);
        EXPECT_EQ(run->objectId, me.objectId);
        // The client already has the run it sent, so the acknowledgement does not send it back.
        EXPECT_EQ(ack->getWorldDataJson(), "");
    }
    // A missing world data is dropped too.
    EXPECT_TRUE(send(me, 1102).empty());
}

TEST_F(Protocol, LevelBoardRanksBestTimesWithPlacesAndTheAskersOwnRow) {
    // The size must be set before SetUp runs again, as the test body starts after the fixture has
    // already been set up with its default. With 2 top rows and 3 ranked players, one ranked
    // player is left outside the top.
    boardSize = 2;
    SetUp();
    std::vector<Player> players;
    for (int i = 0; i < 4; ++i) players.push_back(registerPlayer());
    auto sendRun = [&](Player& p, int score, int timeMs) {
        CmdData* command = envelope(p, 1102);
        command->setWorldData(world(0, score, timeMs, 10, runText(score, timeMs)));
        ASSERT_EQ(send(p, command).size(), 1u);
        // Moves the clock so that no two runs are uploaded at the same moment.
        now += 1;
    };
    sendRun(players[0], 3, 90000);
    sendRun(players[1], 3, 60000);
    sendRun(players[2], 3, 120000);
    sendRun(players[3], 2, 180000);  // not a finished race: not ranked
    sendRun(players[0], 3, 100000);  // slower than their best: the best stays
    // An improvement for the same player: 119000 replaces 120000 and must not add a second row.
    sendRun(players[2], 3, 119000);

    auto board = [&](Player& p, int level) {
        CmdData* command = envelope(p, 1103);
        UserWorldData* asked = UserWorldData::create();
        asked->setLevel(level);
        command->setWorldData(asked);
        std::vector<CmdData*> replies = send(p, command);
        EXPECT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0]->getCommand_id(), 1103);
        return replies[0]->getTopRatingData();
    };
    // The asker is third on a board of two, so the reply has the two top rows and then the asker's
    // own: 2 + 1 = 3.
    engine::Array* rows = board(players[2], 0);
    ASSERT_EQ(rows->count(), 3u);
    struct Expected {
        int place;
        int time;
        const std::string* objectId;
    };
    // The times are the best of each player: 90000 and not the later 100000 for the first player,
    // 119000 and not 120000 for the third.
    const Expected expected[] = {{1, 60000, &players[1].objectId},
                                 {2, 90000, &players[0].objectId},
                                 {3, 119000, &players[2].objectId}};
    for (size_t i = 0; i < 3; ++i) {
        auto* row = rows->at<UserTopRatingData>(i);
        EXPECT_EQ(row->getPlace(), expected[i].place);
        EXPECT_EQ(row->getTime(), expected[i].time);
        // The last place is the number of ranked players, 3, and not the number of top rows. The
        // fourth player has no finished race and is not counted.
        EXPECT_EQ(row->getLastPlace(), 3);
        EXPECT_EQ(row->getLevel(), 0);
        ASSERT_NE(row->getUserData(), nullptr);
        EXPECT_EQ(row->getUserData()->getObjectId(), *expected[i].objectId);
    }
    // Inside the top rows nobody gets an extra row; unranked players neither.
    EXPECT_EQ(board(players[1], 0)->count(), 2u);
    EXPECT_EQ(board(players[3], 0)->count(), 2u);
    EXPECT_EQ(board(players[3], 1)->count(), 0u);
}

TEST_F(Protocol, KeptLevelBoardsFollowChangesMadeThroughAnotherServer) {
    boardSize = 2;
    SetUp();
    // A second server process on the same database: its own store and its own kept boards.
    Store otherStore(*db);
    RunLimits limits;
    std::string error;
    // The second processor checks uploaded runs by itself and needs its own loaded levels. Loading
    // also fills in limits.maxLevel.
    limits.levels = RunValidator::loadLevels(PENDULA_LEVEL_DIR, limits.maxLevel, error);
    CommandProcessor other(otherStore, AccessKeys(kAppId, kSecret, kShared), limits, boardSize,
                           [this]() { return now; });
    Player ann = registerPlayer(), bob = registerPlayer(), cat = registerPlayer();
    // The copies keep uid and token, which both servers can check against the shared database.
    // Their channels are reset because a channel holds what one server has proved, so each server
    // starts its own.
    Player annThere = ann, bobThere = bob;
    annThere.channel = bobThere.channel = ChannelState{};
    auto through = [&](CommandProcessor& server, Player& p, CmdData* command) {
        ChannelReply reply = server.envelope(p.channel, command->toJsonText(), "test");
        EXPECT_FALSE(reply.rejected);
        return reply.messages;
    };
    auto sendRun = [&](CommandProcessor& server, Player& p, int timeMs) {
        CmdData* command = envelope(p, 1102);
        command->setWorldData(world(0, 3, timeMs, 10, runText(3, timeMs)));
        EXPECT_EQ(through(server, p, command).size(), 1u);
        now += 1;
    };
    // "name time place/lastPlace" of each row of level 0's board as this server shows it to `asker`.
    auto board = [&](Player& asker) {
        CmdData* command = envelope(asker, 1103);
        // For a board request the level is what counts; score, time, rating and run text are left
        // at zero or empty.
        command->setWorldData(world(0, 0, 0, 0, ""));
        std::vector<CmdData*> replies = send(asker, command);
        std::vector<std::string> rows;
        // If there is not exactly one reply, the table stays null and the result is an empty list,
        // so the comparison fails with a readable difference instead of a crash.
        engine::Array* table = replies.size() == 1 ? replies[0]->getTopRatingData() : nullptr;
        for (size_t i = 0; table && i < table->count(); ++i) {
            auto* row = table->at<UserTopRatingData>(i);
            rows.push_back(row->getUserData()->getName() + " " + std::to_string(row->getTime()) + " " +
                           std::to_string(row->getPlace()) + "/" + std::to_string(row->getLastPlace()));
        }
        return rows;
    };
    // Renames always go through the other server, so this one can learn of them only from the
    // database.
    auto rename = [&](Player& p, const std::string& name) {
        CmdData* command = envelope(p, 1281);
        UserData* wanted = UserData::create();
        wanted->setObjectId(p.objectId);
        wanted->setName(name);
        command->setUserData(wanted);
        EXPECT_EQ(through(other, p, command).size(), 1u);
    };
    rename(annThere, "Ann");
    rename(bobThere, "Bob");
    rename(cat, "Cat");
    sendRun(*processor, ann, 90000);
    // Fills this server's kept board for level 0. The checks after it depend on that, since a
    // board that was never kept could not be out of date.
    EXPECT_EQ(board(cat), (std::vector<std::string>{"Ann 90000 1/1"}));

    // A run and a rename through the other server show at once on this one.
    sendRun(other, bobThere, 60000);
    EXPECT_EQ(board(cat), (std::vector<std::string>{"Bob 60000 1/2", "Ann 90000 2/2"}));
    // No best time changes here, just a name. The kept rows contain names, so a rename has to make
    // them out of date as well.
    rename(annThere, "Annie");
    EXPECT_EQ(board(cat), (std::vector<std::string>{"Bob 60000 1/2", "Annie 90000 2/2"}));

    // Unchanged, the kept rows answer: a best time edited behind the stores' back does not show until the
    // board's stamp moves. The asker's own row outside the top rows is read for each asker.
    sendRun(*processor, cat, 120000);
    const std::vector<std::string> kept = {"Bob 60000 1/3", "Annie 90000 2/3", "Cat 120000 3/3"};
    EXPECT_EQ(board(cat), kept);
    // Writes past both stores, so Bob's time drops to 59000 while the stamp of the board stays as
    // it was. The old 60000 is therefore still expected, for Cat and for Bob himself, whose row
    // comes from the kept top rows.
    ASSERT_TRUE(db->execute("UPDATE best_times SET time_ms = 59000 WHERE object_id = ?", {bob.objectId}).ok);
    EXPECT_EQ(board(cat), kept);
    EXPECT_EQ(board(bob), (std::vector<std::string>{"Bob 60000 1/3", "Annie 90000 2/3"}));
    // Moves the stamp of level 0 without changing a time. This server then reads the rows again
    // and shows the 59000 that was in the table all along.
    ASSERT_TRUE(otherStore.touchBoard(0));
    EXPECT_EQ(board(cat), (std::vector<std::string>{"Bob 59000 1/3", "Annie 90000 2/3", "Cat 120000 3/3"}));
}

TEST_F(Protocol, RatingBoardRanksEveryPlayerByRating) {
    boardSize = 2;
    SetUp();
    std::vector<Player> players;
    const int ratings[] = {300, 1200, 300, 50};
    for (int rating : ratings) {
        players.push_back(registerPlayer());
        // Two players get the same rating of 300, and the clock moves before each rating is
        // stored, so the two differ in time. The expected order puts the earlier one first.
        now += 10;
        setRating(players.back(), rating);
    }
    CmdData* command = envelope(players[2], 1103);
    UserWorldData* asked = UserWorldData::create();
    // Level -1 asks for the rating board instead of the board of a level.
    asked->setLevel(-1);
    command->setWorldData(asked);
    engine::Array* rows = send(players[2], command)[0]->getTopRatingData();
    ASSERT_EQ(rows->count(), 3u);
    // Equal ratings do not share a place: the two players with 300 are second and third. The asker
    // is the later of them, just outside the 2 top rows, and so gets the third row as their own.
    const int places[] = {1, 2, 3};
    const int shown[] = {1200, 300, 300};
    const std::string* owners[] = {&players[1].objectId, &players[0].objectId, &players[2].objectId};
    for (size_t i = 0; i < 3; ++i) {
        auto* row = rows->at<UserTopRatingData>(i);
        EXPECT_EQ(row->getPlace(), places[i]);
        EXPECT_EQ(row->getRating(), shown[i]);
        EXPECT_EQ(row->getLevel(), -1);
        // Counts all four registered players, although none of them has sent a run: this board
        // ranks profiles, not races.
        EXPECT_EQ(row->getLastPlace(), 4);
        EXPECT_EQ(row->getUserData()->getObjectId(), *owners[i]);
    }
}

// 1104: any player's held run on a level, asked for by account and level, answered by 2104 with the run
// and its owner's public profile; a level, account or run that does not stand gets the empty answer, and a
// request without a valid level or a plausible object id is dropped.
TEST_F(Protocol, HeldRunIsServedByAccountAndLevelAndTheRequestIsChecked) {
    Player owner = registerPlayer();
    Player watcher = registerPlayer();
    const std::string run = runText(3, 90000);
    CmdData* sent = envelope(owner, 1102);
    sent->setWorldData(world(0, 3, 90000, 10, run));
    ASSERT_EQ(send(owner, sent).size(), 1u);

    // The world data can be left out entirely, which differs from sending level 0, since 0 is a
    // valid level.
    auto ask = [&](int level, const std::string& objectId, bool withWorld = true) {
        CmdData* command = envelope(watcher, 1104);
        if (withWorld) {
            UserWorldData* asked = UserWorldData::create();
            asked->setLevel(level);
            command->setWorldData(asked);
        }
        UserData* who = UserData::create();
        who->setObjectId(objectId);
        command->setUserData(who);
        return send(watcher, command);
    };
    std::vector<CmdData*> replies = ask(0, owner.objectId);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]->getCommand_id(), 2104);
    UserWorldData* shown = replies[0]->getWorldData();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getLevel(), 0);
    // The run comes back exactly as the owner sent it, although the store keeps it packed.
    EXPECT_EQ(shown->getWorldDataJson(), run);
    EXPECT_EQ(shown->getTime(), 90000);
    EXPECT_EQ(shown->getScore(), 3);
    ASSERT_NE(shown->getUserData(), nullptr);
    EXPECT_EQ(shown->getUserData()->getObjectId(), owner.objectId);
    // What others see of the owner, no more (no gold, no secrets).
    EXPECT_EQ(shown->getUserData()->getMoney(), 0);
    // The asker's own profile is not touched by the answer.
    EXPECT_EQ(replies[0]->getUserData(), nullptr);

    struct Empty {
        const char* what;
        int level;
        std::string objectId;
    };
    // These requests are well formed but find nothing, so they are answered. The reply still has a
    // world data object, with an empty run text, and the watcher can tell "no run" from a lost
    // request.
    const Empty empty[] = {{"a level without a run", 1, owner.objectId},
                           {"a player without runs", 0, watcher.objectId},
                           {"nobody", 0, "no-such-player"}};
    for (const Empty& c : empty) {
        std::vector<CmdData*> none = ask(c.level, c.objectId);
        ASSERT_EQ(none.size(), 1u) << c.what;
        EXPECT_EQ(none[0]->getCommand_id(), 2104) << c.what;
        ASSERT_NE(none[0]->getWorldData(), nullptr) << c.what;
        EXPECT_TRUE(none[0]->getWorldData()->getWorldDataJson().empty()) << c.what;
    }
    struct Dropped {
        const char* what;
        int level;
        std::string objectId;
        bool withWorld;
    };
    // These requests break a rule of form and get no reply at all. Compare the quoted id here with
    // "no-such-player" above: both name nobody, but that one has a plausible form and gets the
    // empty answer. The 65 characters and level 13 are beyond what is accepted.
    const Dropped dropped[] = {{"no level", 0, owner.objectId, false},
                               {"a negative level", -1, owner.objectId, true},
                               {"a level past the last", 13, owner.objectId, true},
                               {"no player", 0, "", true},
                               {"a player id too long", 0, std::string(65, 'a'), true},
                               {"a player id with quotes", 0, "x' OR '1'='1", true}};
    for (const Dropped& c : dropped) EXPECT_TRUE(ask(c.level, c.objectId, c.withWorld).empty()) << c.what;

    // A run the re-simulation refused, or whose player is banned, is not shown.
    ASSERT_TRUE(store->connection().execute("UPDATE runs SET verdict = 'refused' WHERE object_id = ?",
                                            {owner.objectId}).ok);
    std::vector<CmdData*> refused = ask(0, owner.objectId);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0]->getWorldData()->getWorldDataJson().empty());
    // The verdict must be put back to 'ok' before the ban is added. Otherwise the run would stay
    // hidden because of the refusal, and the last check would say nothing about bans.
    ASSERT_TRUE(store->connection().execute("UPDATE runs SET verdict = 'ok' WHERE object_id = ?",
                                            {owner.objectId}).ok);
    ASSERT_TRUE(store->connection().execute("INSERT INTO bans (object_id, at_ms, operator, reason) VALUES (?, 0, 'op', 'r')",
                                            {owner.objectId}).ok);
    std::vector<CmdData*> banned = ask(0, owner.objectId);
    ASSERT_EQ(banned.size(), 1u);
    EXPECT_TRUE(banned[0]->getWorldData()->getWorldDataJson().empty());
}

}  // namespace
