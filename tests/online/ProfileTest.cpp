/*
 * Tests how the client reconciles its own profile with one received from the server, and the rules
 * for rating, gold, rings, skins and names. Most tests hand a profile text straight to
 * updateUserData() and then look at three things: the local profile, the 1280 envelopes sent, and
 * the notifications seen. Tests that need exact counts silence the channel after connect(), so
 * that no server answer alters the profile meanwhile. Those about local rules alone work without a
 * connection.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "OnlineFixture.h"
#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/GameServices.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "protocol/UserData.h"

namespace {

using Profile = OnlineFixture;

// A profile text with the given values and skins 0..3 (only 0 unlocked unless listed).
std::string profileText(const std::string& objectId, const std::string& updated, int money, int rating,
                        const std::string& skins = "{\"0\":true,\"1\":false,\"2\":false,\"3\":false}",
                        const std::string& extra = "") {
    std::string text = "{\"name\":\"Server Name\",\"money\":" + std::to_string(money) +
                       ",\"rating\":" + std::to_string(rating) + ",\"skins\":" + skins +
                       ",\"rings\":[1,2,3,0,0,0,0,0,0,0,0,0]";
    // Empty arguments leave the key out altogether instead of writing an empty value.
    if (!objectId.empty()) text += ",\"objectId\":\"" + objectId + "\"";
    if (!updated.empty()) text += ",\"updated\":\"" + updated + "\"";
    // The extra part goes in just before the closing brace, so it has to begin with a comma, as in
    // ",\"doubleValue\":true".
    return text + extra + "}";
}

// The 1280 envelopes the client sent, as the profile they carried.
std::vector<std::string> sentProfiles(OnlineFixture& fixture) {
    std::vector<std::string> out;
    for (const std::string& envelope : fixture.sentEnvelopes()) {
        rapidjson::Document document;
        document.Parse(envelope.c_str());
        // Each envelope must be JSON with an integer command_id, which GetInt() requires. The
        // whole envelope text is returned, so callers can search it for values.
        if (document["command_id"].GetInt() == 1280) out.push_back(envelope);
    }
    return out;
}

// Covers a local profile that has never been matched with the server's: amounts are added together
// instead of one side replacing the other.
TEST_F(Profile, FirstSynchronisationMergesAndSendsTheMergedProfile) {
    connect();
    // From here on the server stays silent, so the values checked below come from the merge alone.
    answerChannelWith([](const std::string&) { return std::vector<std::string>{}; });
    UserData* local = localProfile();
    local->fromJsonString("{\"money\":120,\"rating\":30,\"skins\":{\"0\":true,\"1\":false,\"2\":false}}");
    // Without an object id and a stamp the local profile counts as not yet synchronised, which
    // leads to the merge.
    local->setObjectId("");
    local->setUpdated("");
    local->setRings(0, 4);
    // Connecting may already have sent profiles, so the later check counts from here.
    const size_t sentBefore = sentProfiles(*this).size();
    takeSeen();
    profile()->updateUserData(
        profileText("obj-1", "u1", 300, 500, "{\"1\":true,\"2\":false,\"9\":true}", ",\"doubleValue\":true"));
    EXPECT_EQ(local->getObjectId(), "obj-1");
    // Gold is 120 + 300 = 420, and rating below is 30 + 500 = 530.
    EXPECT_EQ(local->getMoney(), 420);
    EXPECT_EQ(local->getRating(), 530);
    EXPECT_EQ(local->getName(), "Server Name");
    EXPECT_TRUE(local->getDoubleValue());
    // The 4 local rings plus the 1 received make 5.
    EXPECT_EQ(local->getRings(0), 5);
    EXPECT_EQ(local->getRings(1), 2);
    EXPECT_TRUE(local->getSkinUnlock(1));
    // Skin 2 unlocks by rating (530 is not yet 800): stays locked; skin 9 is not ours and is not added.
    EXPECT_FALSE(local->getSkinUnlock(2));
    EXPECT_EQ(local->getSkins()->count(), 3u);
    // The merged profile has just been sent, so no change is left pending.
    EXPECT_FALSE(local->getNeedUpdate());
    ASSERT_EQ(sentProfiles(*this).size(), sentBefore + 1);
    EXPECT_NE(sentProfiles(*this).back().find("\"money\":420"), std::string::npos);
    EXPECT_TRUE(saw("updated_user_data"));
}

// A received profile with a different object id belongs to another account. The client drops the
// connection and asks for a login; it takes over the received identity only when the profile also
// names its user id.
TEST_F(Profile, AnotherAccountsProfileMakesTheClientLogInAgain) {
    struct Case {
        const char* what;
        std::string userId;  // in the received profile
        bool adopted;
    };
    const std::vector<Case> cases = {
        {"without its user id", "", false},
        // An account the server does not know: the login is refused, a new account is registered and the
        // local profile merges into it, once.
        {"with its user id", "ffffffffffffffffffffffffffffffff", true},
    };
    for (const Case& c : cases) {
        connect();
        const std::string mine = localProfile()->getObjectId();
        const std::string uid = settings()->getSettings()->getUserUid();
        takeSeen();
        const std::string extra = c.userId.empty() ? "" : ",\"user_id\":\"" + c.userId + "\"";
        profile()->updateUserData(profileText("obj-other", "u9", 5, 5, "{\"0\":true}", extra));
        // No frame has run since updateUserData(), so the disconnect and the login request must
        // have happened inside that call.
        EXPECT_FALSE(AppServiceWrapper::getInstance()->isLoggedIn()) << c.what;
        std::vector<std::string> got = takeSeen();
        EXPECT_NE(std::find(got.begin(), got.end(), "user_disconnect"), got.end()) << c.what;
        EXPECT_NE(std::find(got.begin(), got.end(), "login_user"), got.end()) << c.what;
        // Without a user id, both the stored user id and the local object id stay as they were;
        // with one, both are replaced.
        EXPECT_EQ(settings()->getSettings()->getUserUid(), c.adopted ? c.userId : uid) << c.what;
        EXPECT_EQ(localProfile()->getObjectId(), c.adopted ? "obj-other" : mine) << c.what;

        pump(30);
        EXPECT_TRUE(AppServiceWrapper::getInstance()->isLoggedIn()) << c.what;
        // By now the login has settled. Thirty further frames must add no HTTP request, otherwise
        // the client would be logging in over and over.
        const size_t requests = net->getHttpRequests().size();
        pump(30);
        EXPECT_EQ(net->getHttpRequests().size(), requests) << c.what << ": the client keeps logging in";
        // In the second case the registration has replaced the adopted id with that of the new
        // account; in the first it was never adopted.
        EXPECT_NE(localProfile()->getObjectId(), "obj-other") << c.what;
        EXPECT_FALSE(localProfile()->getObjectId().empty()) << c.what;
    }
}

// Both profiles carry the same object id here, so the stamp, the pending flag and the values
// decide which side wins.
TEST_F(Profile, SameAccountReconciliationCases) {
    connect();
    answerChannelWith([](const std::string&) { return std::vector<std::string>{}; });
    struct Case {
        const char* what;
        std::string local;
        bool needUpdate;
        std::string server;
        bool sendsUpdate;  // the local profile goes to the server instead
        int money;         // afterwards
        bool needUpdateAfter;
    };
    const std::string base = profileText("obj", "u1", 10, 40);
    // A newer stamp wins even over a pending change: local gold 99 becomes 10. With equal stamps
    // the local side wins only if a change is pending and something differs, so 11 against 10 is
    // kept, sent and still pending. With equal values nothing is sent and the flag is cleared.
    const std::vector<Case> cases = {
        {"newer stamp replaces", profileText("obj", "u1", 99, 40), true, profileText("obj", "u2", 10, 40),
         false, 10, false},
        {"same stamp, no change pending", profileText("obj", "u1", 99, 40), false, base, false, 10, false},
        {"same stamp, change pending, values equal", base, true, base, false, 10, false},
        {"same stamp, change pending, gold differs", profileText("obj", "u1", 11, 40), true, base, true, 11,
         true},
        {"same stamp, change pending, rating differs", profileText("obj", "u1", 10, 41), true, base, true, 10,
         true},
        {"same stamp, change pending, skin flag differs",
         profileText("obj", "u1", 10, 40, "{\"0\":true,\"1\":true,\"2\":false,\"3\":false}"), true, base,
         true, 10, true},
        {"same stamp, change pending, skin count differs", profileText("obj", "u1", 10, 40, "{\"0\":true}"),
         true, base, true, 10, true},
        {"same stamp, change pending, rings differ", profileText("obj", "u1", 10, 40, "{}", ""), true, base,
         true, 10, true},
    };
    for (const Case& c : cases) {
        UserData* fresh = UserData::create();
        fresh->fromJsonString(c.local);
        // This case is chosen by the word "rings" in its description, so renaming it would change
        // what it tests. It starts from the server's own values and differs only in ring entry 3,
        // which is 1 here and 0 there.
        if (std::string(c.what).find("rings") != std::string::npos) {
            fresh->fromJsonString(base);
            fresh->setRings(3, 1);
        }
        // The flag reaches the real profile only through the text that toJsonText() makes below.
        fresh->setNeedUpdate(c.needUpdate);
        profile()->getUserData()->fromJsonString(fresh->toJsonText());
        // Skins left over from the previous case would spoil the one-skin case, which depends on
        // the number of entries, so they are removed before the final load.
        profile()->getUserData()->getSkins()->removeAllObjects();
        profile()->getUserData()->fromJsonString(fresh->toJsonText());
        const size_t sentBefore = sentProfiles(*this).size();
        takeSeen();
        profile()->updateUserData(c.server);
        EXPECT_EQ(sentProfiles(*this).size(), sentBefore + (c.sendsUpdate ? 1 : 0)) << c.what;
        EXPECT_EQ(localProfile()->getMoney(), c.money) << c.what;
        EXPECT_EQ(localProfile()->getNeedUpdate(), c.needUpdateAfter) << c.what;
        // Sending instead means no save and no screen refresh.
        EXPECT_EQ(saw("updated_user_data"), !c.sendsUpdate) << c.what;
    }
}

TEST_F(Profile, RatingUnlocksSkinsAndNeverGoesNegative) {
    UserDataProxy* p = profile();
    UserData* local = localProfile();
    local->getSkins()->removeAllObjects();
    // Key "x" is not a number, and unlocking by rating has to cope with it.
    for (const char* key : {"0", "1", "2", "20", "x"})
        local->getSkins()->setObject(engine::Bool::create(false), key);
    local->setRating(30);
    p->addRating(-50);
    // 30 - 50 would be -20; the rating stops at 0, which is still enough for skin 0.
    EXPECT_EQ(local->getRating(), 0);
    EXPECT_TRUE(local->getNeedUpdate());
    EXPECT_TRUE(p->isSkinUnlock(0));
    local->setRating(790);
    // Adding nothing leaves the rating at 790 but still runs the unlock check, which setRating()
    // on the data object is not relied on to do.
    p->addRating(0);
    EXPECT_TRUE(p->isSkinUnlock(1));
    EXPECT_FALSE(p->isSkinUnlock(2));
    // 790 + 10 reaches 800 exactly, so the limit for skin 2 is inclusive.
    p->addRating(10);
    EXPECT_TRUE(p->isSkinUnlock(2));
    p->addRating(100000);
    // Even a rating of 100800 does not open skin 20.
    EXPECT_FALSE(p->isSkinUnlock(20));
    // Stored in the settings file after every change.
    EXPECT_NE(settings()->getSettings()->getUserData().find("\"rating\":100800"), std::string::npos);
}

TEST_F(Profile, GoldRingsAndSkins) {
    UserDataProxy* p = profile();
    UserData* local = localProfile();
    local->getSkins()->removeAllObjects();
    local->getSkins()->setObject(engine::Bool::create(true), "0");
    local->getSkins()->setObject(engine::Bool::create(false), "5");
    p->addMoney(150);
    EXPECT_TRUE(p->hasMoney(150));
    EXPECT_FALSE(p->hasMoney(151));
    struct RingCase {
        int level;
        int rings;
        int reserve;
        bool enough;
    };
    // The rows sit on both sides of a limit: level 1 needs 100 rings, level 2 needs 90 and level 7
    // needs 140. The reserve is taken off before comparing, so 105 with a reserve of 5 leaves 100
    // and passes, while a reserve of 6 leaves 99 and fails.
    const RingCase rings[] = {{1, 100, 0, true}, {1, 99, 0, false}, {1, 105, 5, true}, {1, 105, 6, false},
                              {0, 50, 0, true},  {2, 90, 0, true},  {2, 89, 0, false}, {7, 140, 0, true},
                              {7, 139, 0, false}, {12, 200, 0, true}};
    for (const RingCase& c : rings) {
        // Levels repeat in the table and addRings() adds to what is there, so the count is reset
        // first.
        local->setRings(c.level, 0);
        p->addRings(c.level, c.rings);
        EXPECT_EQ(p->isRingsEnough(c.level, c.reserve), c.enough) << c.level << " " << c.rings;
    }
    // A locked skin is refused and the current choice stays at 0.
    EXPECT_FALSE(p->setCurrentSkin(5));
    EXPECT_EQ(p->getCurrentSkin(), 0);
    p->setSkinUnlock(5, true);
    EXPECT_TRUE(p->setCurrentSkin(5));
    EXPECT_EQ(p->getCurrentSkin(), 5);
    // Skin 4 has no entry in the profile. Unlocking it adds none, so it stays locked and the count
    // below remains 2.
    p->setSkinUnlock(4, true);
    EXPECT_FALSE(p->isSkinUnlock(4));
    EXPECT_EQ(p->getAllSkins()->count(), 2u);
}

// The channel is left on the real server here, because the name changes only through its
// confirmation and the refusal depends on the first account's name being stored.
TEST_F(Profile, RenameAsksTheServerAndTakesTheConfirmedName) {
    connect();
    takeSeen();
    profile()->updateName("Ann");
    pump();
    EXPECT_EQ(localProfile()->getName(), "Ann");
    EXPECT_TRUE(saw("1281"));
    // A second account cannot take it.
    const std::string objectId = localProfile()->getObjectId();
    // Closing the channel and clearing the user id, object id and stamp makes the next connect()
    // register a second account with the same server.
    AppServiceWrapper::getInstance()->WSClose();
    settings()->getSettings()->setUserUid("");
    localProfile()->fromJsonString("{}");
    localProfile()->setObjectId("");
    localProfile()->setUpdated("");
    connect();
    // Without a truly different account, the refusal below would prove nothing.
    ASSERT_NE(localProfile()->getObjectId(), objectId);
    takeSeen();
    profile()->updateName("Ann");
    pump();
    EXPECT_NE(localProfile()->getName(), "Ann");
    std::vector<std::string> got = takeSeen();
    EXPECT_NE(std::find(got.begin(), got.end(), "3281"), got.end());
}

// A game-service plug-in that reports a signed-in player on request.
class SignedInServices : public GameServices {
public:
    bool isSignedIn() const override { return signedIn; }
    void signIn() override { ++signIns; }
    std::string getPlayerId() const override { return "g-player-7"; }
    bool signedIn = false;
    // Counts requests only; signIn() does not change signedIn, so the test itself decides when the
    // player counts as connected.
    int signIns = 0;
};

TEST_F(Profile, GameServiceSignInRecordsThePlayerId) {
    auto services = std::make_unique<SignedInServices>();
    // Ownership moves to GameServices in the next line. This plain pointer stays usable until the
    // instance is replaced at the end.
    SignedInServices* plugin = services.get();
    GameServices::setInstance(std::move(services));
    // SetUp registered the proxy before this plug-in existed, so it is registered again to make it
    // ask for sign-in and become the listener.
    Facade::getInstance()->removeProxy(UserDataProxy::NAME());
    Facade::getInstance()->registerProxy(new UserDataProxy());
    EXPECT_EQ(plugin->signIns, 1);
    EXPECT_EQ(plugin->getListener(), profile());
    connect();
    answerChannelWith([](const std::string&) { return std::vector<std::string>{}; });
    const size_t before = sentProfiles(*this).size();
    // A status other than kConnected must neither record an id nor send anything.
    plugin->getListener()->onConnectionStatus(7);
    EXPECT_EQ(sentProfiles(*this).size(), before);
    plugin->getListener()->onConnectionStatus(GameServicesListener::kConnected);
    EXPECT_EQ(localProfile()->getPlayerId(), "g-player-7");
    // Recording a new player id sends the profile exactly once.
    EXPECT_EQ(sentProfiles(*this).size(), before + 1);
    // Already recorded: nothing more to send.
    plugin->getListener()->onConnectionStatus(GameServicesListener::kConnected);
    EXPECT_EQ(sentProfiles(*this).size(), before + 1);
    // Removing the proxy must take it off as listener. This is checked while the plug-in still
    // exists; the last line then releases it, so later tests start without one.
    Facade::getInstance()->removeProxy(UserDataProxy::NAME());
    EXPECT_EQ(plugin->getListener(), nullptr);
    GameServices::setInstance(nullptr);
}

TEST_F(Profile, StoredProfileIsReadAtRegistration) {
    // The stored text is read when a proxy is registered, so it is written first and the proxy is
    // then replaced by a new one.
    settings()->getSettings()->setUserData(profileText("obj-s", "u5", 77, 850));
    Facade::getInstance()->removeProxy(UserDataProxy::NAME());
    Facade::getInstance()->registerProxy(new UserDataProxy());
    EXPECT_EQ(localProfile()->getMoney(), 77);
    EXPECT_EQ(localProfile()->getObjectId(), "obj-s");
    // Rating 850 unlocks skins 1 and 2 at once.
    EXPECT_TRUE(profile()->isSkinUnlock(2));
    EXPECT_EQ(profile()->getUserToken()->getString(), "");
}

}  // namespace
