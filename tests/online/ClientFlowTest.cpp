/*
 * Drives the client's login, registration, command and address handling against a scripted network
 * and checks what goes out and which notifications come back. A test sends a notification or calls
 * AppServiceWrapper, pump() lets the pending work run, and the results are read from net, from
 * sentEnvelopes() and from takeSeen(). Reading with takeSeen() also empties the record, so each
 * exact comparison covers only what happened since the last read. HTTP requests and sent envelopes
 * are not cleared that way, which is why their checks use totals or a count taken beforehand.
 * Tests that need an open channel call connect() first and then drop the notifications it caused.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "OnlineFixture.h"
#include "engine/action/CallFunc.h"
#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "game/core/Facade.h"
#include "game/match/LevelDataProxy.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "protocol/CmdData.h"
#include "protocol/LevelManifest.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"

namespace {

using Client = OnlineFixture;

// A text that does not parse gives a document without members, and indexing that trips RapidJSON's
// own assertion rather than a test expectation. Callers therefore pass only envelopes they expect
// to be whole JSON objects. The document owns its strings, so whatever is read from it must be
// used while it is alive.
rapidjson::Document parse(const std::string& json) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    return document;
}

// Follows a device without an account from the first login_user to a synchronised profile, then
// starts the login once more to show that the stored id replaces the registration.
TEST_F(Client, FirstStartRegistersLogsInOpensTheChannelAndGetsEverything) {
    Facade::getInstance()->sendNotification("login_user");
    pump(12);
    // Dispatch runs a command before the watcher hears the notification, so nested sends come first.
    // The registration's answer carries a live token: the channel opens without a login request.
    const std::vector<std::string> expected = {"registration_user", "login_user",          "user_disconnect",
                                               "registration_user_ok", "connection_restored", "1000"};
    // Only the first six notifications have a fixed order. What follows them is searched for by
    // name, because the answers on the channel may add more in between.
    std::vector<std::string> got = takeSeen();
    // This has to stop the test when too little was heard: the next line forms got.begin() +
    // expected.size(), which would lie past the end of a shorter list.
    ASSERT_GE(got.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + expected.size()), expected);
    EXPECT_NE(std::find(got.begin(), got.end(), "cmd_response"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "user_connect"), got.end());

    // One request, in the fixed form: headers in order, body with one space after the comma.
    const auto& requests = net->getHttpRequests();
    // Exactly one request also proves that no separate login followed the registration. It must be
    // an ASSERT, since requests[0] is read next.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "http://game.test:8080/hollow-finch/login");
    const std::vector<std::string> headers = {
        "application-type:REST",    "Content-Type:text/plain",
        "Accept: application/json", "application-id:A02E3D0A-F36C-4D63-B201-D24F7682B27C",
        "application-version:v1",   "secret-key:C3575FF3-E3C1-46C7-AFE2-D774B3800D55"};
    EXPECT_EQ(requests[0].headers, headers);
    EXPECT_EQ(requests[0].body, "{\"uid\":\"-1\", \"cmdHash\":\"hfLogin8:gnUUH-rimS-b3hn\"}");
    const std::string uid = settings()->getSettings()->getUserUid();
    // The id came with the registration's answer and was stored in the settings. Stopping here
    // when it is not 32 characters long also keeps the later search of the log lines meaningful,
    // because an empty id would be found in every line.
    ASSERT_EQ(uid.size(), 32u);

    // The channel carries one compressed get-all with the proof fields filled in.
    EXPECT_EQ(net->lastPeer()->getUrl(), "ws://game.test:8080/hollow-finch/wsc");
    // Then the merged profile of the first synchronisation.
    const std::vector<std::string> sent = sentEnvelopes();
    // Two envelopes in sending order: sent[0] is the get-all, command 1000, and sent[1] the
    // profile update, command 1280, sent after the answer was merged.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(parse(sent[1])["command_id"].GetInt(), 1280);
    rapidjson::Document envelope = parse(sent[0]);
    EXPECT_EQ(envelope["command_id"].GetInt(), 1000);
    const std::string hash = envelope["cmdHash"].GetString();
    // Eight characters that belong to the command, a colon and a fixed ending of fifteen make 24.
    // The next line checks the ending from index 8 on, so the colon is included and the first
    // eight characters are left open.
    EXPECT_EQ(hash.size(), 8u + 1u + 15u);
    EXPECT_EQ(hash.substr(8), ":gnUUH-rimS-b3hn");
    EXPECT_EQ(envelope["uid"].GetString(), uid);
    EXPECT_EQ(envelope["token"].GetString(), profile()->getUserToken()->getString());

    // The server's profile was merged in (first synchronisation) and sent back; the device is now known.
    EXPECT_FALSE(localProfile()->getObjectId().empty());
    EXPECT_FALSE(localProfile()->getUpdated().empty());
    EXPECT_FALSE(localProfile()->getNeedUpdate());
    // The settings' user data text must contain the object id the server gave, which is how a
    // known device is told from a new one here.
    EXPECT_NE(settings()->getSettings()->getUserData().find(localProfile()->getObjectId()),
              std::string::npos);
    // Nothing secret reached the log.
    for (const std::string& line : logLines) {
        EXPECT_EQ(line.find(uid), std::string::npos) << line;
        EXPECT_EQ(line.find(profile()->getUserToken()->getString()), std::string::npos) << line;
    }

    // A later start goes straight to the login with the stored id.
    AppServiceWrapper::getInstance()->WSClose();
    // The first start's registration_user has to be forgotten here, or saw() below would find it
    // and blame the second login for it.
    takeSeen();
    Facade::getInstance()->sendNotification("login_user");
    pump(12);
    // The request list runs on over both starts: one registration before and one login now make
    // two.
    EXPECT_EQ(net->getHttpRequests().size(), 2u);
    EXPECT_FALSE(saw("registration_user"));
    EXPECT_TRUE(AppServiceWrapper::getInstance()->isLoggedIn());
}

TEST_F(Client, LoginsAskedForWhileOneIsUnderWaySendNoSecondRequest) {
    // Asked again at every frame of a first start: the registration and the opening channel each count as
    // under way, so the server sees one registration and nothing else.
    for (int i = 0; i < 12; ++i) {
        Facade::getInstance()->sendNotification("login_user");
        pump(1);
    }
    EXPECT_TRUE(AppServiceWrapper::getInstance()->isLoggedIn());
    EXPECT_EQ(net->getHttpRequests().size(), 1u);
}

// Runs each kind of login answer through loginUser() and expects exactly one notification for it.
TEST_F(Client, LoginAnswersBecomeTheirNotifications) {
    struct Case {
        const char* what;
        bool succeeded;
        std::string body;
        const char* outcome;
    };
    // The rules behind the table: an error object wins over a token beside it, a null error counts
    // as no error, and a null token counts as no token. A body that cannot be read ends like a
    // failed request, as an interrupted connection and not as a refused login.
    const std::vector<Case> cases = {
        {"token", true, "{\"token\":\"t0k\"}", "login_ok"},
        {"error and token", true, "{\"errorCode\":{\"error_id\":1},\"token\":\"t0k\"}", "login_fail"},
        {"null error", true, "{\"errorCode\":null,\"token\":\"t0k\"}", "login_ok"},
        {"neither", true, "{}", "login_fail"},
        {"null token", true, "{\"token\":null}", "login_fail"},
        {"not JSON", true, "<html>", "connection_interrupted"},
        {"refused", false, "", "connection_interrupted"},
        {"a token nested 100,000 deep (as unreadable as no JSON)", true,
         "{\"token\":" + std::string(100000, '[') + std::string(100000, ']') + "}", "connection_interrupted"},
    };
    // With these commands in place an outcome would set off further work and further
    // notifications, and the one-element comparison in the loop would fail. Removing
    // registration_user also keeps the last check of this test true, since that command would send
    // a request of its own.
    Facade::getInstance()->removeCommand("login_ok");
    Facade::getInstance()->removeCommand("login_fail");
    Facade::getInstance()->removeCommand("registration_user");
    for (const Case& c : cases) {
        // The handler refers to the current case, so the request has to be answered within the
        // same pass of the loop. The pump() below sees to that before the next pass installs a new
        // handler.
        net->setHttpHandler([&c](const engine::HttpRequest&) -> std::optional<engine::HttpResponse> {
            engine::HttpResponse response;
            response.succeeded = c.succeeded;
            response.responseCode = c.succeeded ? 200 : 503;
            response.errorBuffer = c.succeeded ? "" : "HTTP status 503";
            response.body = c.body;
            return response;
        });
        AppServiceWrapper::getInstance()->loginUser("0123456789abcdef0123456789abcdef");
        // The login counts as under way as soon as loginUser() returns, before any answer. It must
        // stop counting after every outcome, failures included, because a login asked for while
        // one is under way sends nothing.
        EXPECT_TRUE(AppServiceWrapper::getInstance()->isOnLogin());
        pump();
        EXPECT_FALSE(AppServiceWrapper::getInstance()->isOnLogin());
        EXPECT_EQ(takeSeen(), std::vector<std::string>{c.outcome}) << c.what;
    }
    // Both lines come from the refused case: its status code and its error text must each reach
    // the log.
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), "ResponseCode 503"), logLines.end());
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), "ErrorBuffer HTTP status 503"), logLines.end());

    // No account yet: registration instead of a request.
    const size_t before = net->getHttpRequests().size();
    // Both values mean that there is no account. No pump() follows, so the two notifications must
    // be sent from within the calls themselves.
    for (const char* none : {"", "-1"}) AppServiceWrapper::getInstance()->loginUser(none);
    EXPECT_EQ(takeSeen(), (std::vector<std::string>{"registration_user", "registration_user"}));
    EXPECT_EQ(net->getHttpRequests().size(), before);
}

// An answer with an id but no token still ends in registration_user_ok, yet the id is not kept and
// no login follows. The single request counted at the end is the registration itself.
TEST_F(Client, RegistrationWithoutTokenStoresNothing) {
    net->setHttpHandler([](const engine::HttpRequest&) -> std::optional<engine::HttpResponse> {
        engine::HttpResponse response;
        response.succeeded = true;
        response.responseCode = 200;
        response.body = "{\"uid\":\"abc\"}";
        return response;
    });
    AppServiceWrapper::getInstance()->registrationNewUser();
    pump();
    EXPECT_EQ(takeSeen(), std::vector<std::string>{"registration_user_ok"});
    EXPECT_EQ(settings()->getSettings()->getUserUid(), "");
    EXPECT_EQ(net->getHttpRequests().size(), 1u);
}

// While offline only one command is held back for later. Here 1101 is replaced by 1103, and after
// the login the channel carries the get-all first and then 1103 alone.
TEST_F(Client, OfflineOnlyTheLastActionSurvivesAndLoginStartsOnce) {
    // The login stays out until the test answers it.
    net->setHttpHandler([](const engine::HttpRequest&) -> std::optional<engine::HttpResponse> { return {}; });
    // A stored id makes login_user ask for a login. Without one the client would register first,
    // as in the first start.
    settings()->getSettings()->setUserUid("0123456789abcdef0123456789abcdef");
    engine::Dictionary* pvp = engine::Dictionary::create();
    pvp->setObject(engine::Integer::create(2), "level");
    Facade::getInstance()->sendNotification("1101", pvp);
    Facade::getInstance()->sendNotification("1103", engine::Integer::create(-1));
    // The first command starts the login, and the second finds it under way and adds no request.
    EXPECT_EQ(net->pendingHttpCount(), 1u);
    std::vector<std::string> got = takeSeen();
    EXPECT_EQ(std::count(got.begin(), got.end(), "login_user"), 1);

    // Offline, a profile update is dropped (the profile stays marked as changed).
    Facade::getInstance()->sendNotification("1280", localProfile());

    engine::HttpResponse ok;
    ok.succeeded = true;
    ok.responseCode = 200;
    ok.body = "{\"token\":\"0123456789abcdef0123456789abcdef\"}";
    ASSERT_TRUE(net->completePendingHttp(ok));
    // The channel has to stay silent, and this must be set before pump() opens it. An answer to
    // the get-all could lead to a merged profile being sent back, and the count of two envelopes
    // below would no longer hold.
    answerChannelWith([](const std::string&) { return std::vector<std::string>{}; });
    pump();
    const std::vector<std::string> sent = sentEnvelopes();
    // Had 1101 or the profile update been queued as well, there would be three or four envelopes
    // here.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(parse(sent[0])["command_id"].GetInt(), 1000);
    rapidjson::Document last = parse(sent[1]);
    EXPECT_EQ(last["command_id"].GetInt(), 1103);
    EXPECT_EQ(last["userWorldData"]["level"].GetInt(), -1);
    EXPECT_EQ(AppServiceWrapper::getInstance()->getOnLogin(), nullptr);

    // Online, commands go out at once.
    engine::Dictionary* again = engine::Dictionary::create();
    again->setObject(engine::Integer::create(2), "level");
    Facade::getInstance()->sendNotification("1101", again);
    // No pump() lies between the notification and this line: with the channel open the envelope is
    // sent during the dispatch itself.
    rapidjson::Document now = parse(sentEnvelopes().back());
    EXPECT_EQ(now["command_id"].GetInt(), 1101);
    EXPECT_EQ(now["userWorldData"]["level"].GetInt(), 2);
    // The body named only the level, so the version is filled in on the way to the envelope.
    EXPECT_EQ(now["userWorldData"]["version"].GetInt(), 1);
}

TEST_F(Client, SendingWithoutAChannelSendsNothingAndLeavesTheEnvelope) {
    CmdData* command = CmdData::create();
    command->setCommand_id(1000);
    command->setCmdHash("abcdefgh");
    AppServiceWrapper::getInstance()->updateUserData(command);
    // A sent envelope gets a colon and fifteen more characters after these eight, and the user's
    // id beside them. When nothing can be sent, the command must come back without either.
    EXPECT_EQ(command->getCmdHash(), "abcdefgh");
    EXPECT_EQ(command->getUid(), "");
    EXPECT_EQ(net->getPeers().size(), 0u);
}

TEST_F(Client, WorldDataIsSentUnlessItIsTheEmptyObject) {
    connect();
    answerChannelWith([](const std::string&) { return std::vector<std::string>{}; });
    auto send = [](const std::string& run) {
        engine::Dictionary* body = engine::Dictionary::create();
        body->setObject(engine::Integer::create(1), "level");
        body->setObject(engine::Integer::create(2), "score");
        body->setObject(engine::Integer::create(180000), "time");
        body->setObject(engine::String::create(run), "worldDataJson");
        Facade::getInstance()->sendNotification("1102", body);
    };
    // Connecting may already have sent envelopes, so the checks compare against this count instead
    // of zero.
    const size_t before = sentEnvelopes().size();
    send("{}");
    EXPECT_EQ(sentEnvelopes().size(), before);
    // The rating is not part of the body given to 1102. Setting it on the profile just before
    // sending shows that the envelope takes it from there.
    localProfile()->setRating(777);
    send("{\"version\":1,\"configStamp\":[false,false,false]}");
    ASSERT_EQ(sentEnvelopes().size(), before + 1);
    rapidjson::Document sent = parse(sentEnvelopes().back());
    EXPECT_EQ(sent["command_id"].GetInt(), 1102);
    const auto& world = sent["userWorldData"];
    EXPECT_EQ(world["level"].GetInt(), 1);
    EXPECT_EQ(world["score"].GetInt(), 2);
    EXPECT_EQ(world["time"].GetInt(), 180000);
    EXPECT_EQ(world["rating"].GetInt(), 777);
    EXPECT_EQ(world["version"].GetInt(), 1);
    // The run travels as a string inside the envelope, not as a nested object, and must arrive
    // character for character.
    EXPECT_STREQ(world["worldDataJson"].GetString(), "{\"version\":1,\"configStamp\":[false,false,false]}");
}

// Sends one answer after another over the same channel and checks both what each changes and which
// notifications it causes. The order matters, since later parts build on the profile and the
// record left by earlier ones.
TEST_F(Client, ServerAnswersAreDispatchedById) {
    connect();
    takeSeen();
    // A match found: the opponent is held and the match opens on its level.
    serverSends(
        "{\"command_id\":2102,\"userWorldData\":{\"level\":2,\"time\":90000,\"score\":3,\"version\":1,"
        "\"worldDataJson\":\"{}\",\"userData\":{\"name\":\"Rival\"}}}");
    pump();
    ASSERT_NE(levels()->getEnemyWorldData(), nullptr);
    EXPECT_EQ(levels()->getEnemyWorldData()->getLevel(), 2);
    EXPECT_EQ(levels()->getEnemyWorldData()->getUserData()->getName(), "Rival");
    EXPECT_EQ(takeSeen(), (std::vector<std::string>{"open_match", "cmd_response"}));
    // Without world data, or for a level the game does not have, nothing: the search goes on.
    levels()->setEnemyWorldData(nullptr);
    // Besides the missing world data these are the largest int, a negative level and the level
    // count itself. Levels start at 0, so the count is the first number past the last level and
    // catches a bound that is off by one.
    for (const std::string& world :
         {std::string(), std::string(",\"userWorldData\":{\"level\":2147483647,\"version\":1}"),
          std::string(",\"userWorldData\":{\"level\":-5,\"version\":1}"),
          ",\"userWorldData\":{\"level\":" + std::to_string(LevelManifest::shipped().levelCount()) +
              ",\"version\":1}"}) {
        SCOPED_TRACE(world);
        serverSends("{\"command_id\":2102" + world + "}");
        pump();
        // The earlier rival was cleared before the loop, so anything held here could only come
        // from the answer just sent.
        EXPECT_EQ(levels()->getEnemyWorldData(), nullptr);
        EXPECT_EQ(takeSeen(), std::vector<std::string>{"cmd_response"});
    }
    // A taken name.
    serverSends("{\"command_id\":3281}");
    pump();
    // The id of this answer is itself passed on as a notification, ahead of the general ones.
    EXPECT_EQ(takeSeen(), (std::vector<std::string>{"3281", "updated_user_data", "cmd_response"}));
    // The server could not store a rename: the player hears so, and nothing of the answer is applied.
    const std::string name = localProfile()->getName();
    serverSends("{\"command_id\":1281,\"errorCode\":{\"error_id\":4,\"error_mesage\":\"try again\"},"
                "\"userData\":{\"name\":\"Unsaved\"}}");
    pump();
    EXPECT_EQ(takeSeen(), (std::vector<std::string>{"server_try_again", "cmd_response"}));
    EXPECT_EQ(localProfile()->getName(), name);
    // A confirmed rename only renames: the stamp is not the profile's, yet nothing else is replaced.
    const std::string stamp = localProfile()->getUpdated();
    // The answer below carries money 0. With 55 set here, a profile replaced as a whole would show
    // at once.
    localProfile()->setMoney(55);
    serverSends("{\"command_id\":1281,\"userData\":{\"name\":\"Renamed\",\"objectId\":\"" +
                localProfile()->getObjectId() + "\",\"updated\":\"other\",\"money\":0}}");
    pump();
    EXPECT_EQ(localProfile()->getName(), "Renamed");
    EXPECT_EQ(localProfile()->getUpdated(), stamp);
    EXPECT_EQ(localProfile()->getMoney(), 55);
    // Leaderboard rows go to the popup.
    serverSends("{\"command_id\":1103,\"topRatingData\":[{\"place\":1},null,{\"place\":2}]}");
    pump();
    // The first two entries belong to the rename above, whose notifications were not read until
    // now. The leaderboard answer adds only set_rating_data and its cmd_response, and the null
    // between its rows does not hold it up.
    EXPECT_EQ(takeSeen(), (std::vector<std::string>{"updated_user_data", "cmd_response", "set_rating_data",
                                                    "cmd_response"}));
    // Empty and undecodable messages are dropped before they become responses.
    net->lastPeer()->send("", true);
    net->lastPeer()->send("not zlib", true);
    pump();
    // Each decoded answer above ended in cmd_response, so an empty record shows that these two
    // never got that far.
    EXPECT_TRUE(takeSeen().empty());
}

// A channel that breaks and one that is closed in order must look the same to the game: logged
// out, with a single user_disconnect. The second connect() also shows that a login works again
// after a failure.
TEST_F(Client, ClosingOrLosingTheChannelLogsOut) {
    connect();
    takeSeen();
    net->lastPeer()->fail("reset");
    pump();
    EXPECT_FALSE(AppServiceWrapper::getInstance()->isLoggedIn());
    EXPECT_EQ(takeSeen(), std::vector<std::string>{"user_disconnect"});
    connect();
    // Logging in can itself announce user_disconnect, as the order in the first start shows, so
    // the record must be empty before the channel is closed.
    takeSeen();
    net->lastPeer()->close();
    pump();
    EXPECT_FALSE(AppServiceWrapper::getInstance()->isLoggedIn());
    EXPECT_EQ(takeSeen(), std::vector<std::string>{"user_disconnect"});
}

TEST_F(Client, ServerAddressFileAndLauncherOverride) {
    // The old instance goes first and the file is written before the next getInstance(), so that
    // the new instance is the one that meets the file's addresses.
    AppServiceWrapper::destroyInstance();
    engine::ValueMap map;
    map["urlLoginCurrent"] = engine::Value("http://other.test:9000/hollow-finch/login");
    map["urlWCSCurrent"] = engine::Value("");
    ASSERT_TRUE(engine::FileUtils::getInstance()->writeValueMapToFile(map, writable + "server.bin"));
    AppServiceWrapper* connection = AppServiceWrapper::getInstance();
    EXPECT_EQ(connection->getUrlLoginCurrent(), "http://other.test:9000/hollow-finch/login");
    // The two addresses are settled separately: the login address comes from the file while the
    // channel keeps the built-in one.
    EXPECT_EQ(connection->getUrlWCSCurrent(), "ws://game.test:8080/hollow-finch/wsc");

    struct Case {
        const char* server;
        bool ok;
        const char* login;
        const char* channel;
    };
    // An address without a scheme becomes http and ws, and https brings wss with it. A host needs
    // a port, the port must fit the range up to 65535, and nothing may follow it.
    const std::vector<Case> cases = {
        {"127.0.0.1:4321", true, "http://127.0.0.1:4321/hollow-finch/login",
         "ws://127.0.0.1:4321/hollow-finch/wsc"},
        {"https://games.example:443", true, "https://games.example:443/hollow-finch/login",
         "wss://games.example:443/hollow-finch/wsc"},
        {"nohost", false, "", ""},
        {"host:", false, "", ""},
        {"host:99999", false, "", ""},
        {"host:80/path", false, "", ""},
    };
    for (const Case& c : cases) {
        // A refused address must leave the one in force untouched. After "nohost", for example,
        // the login address is still the https one from the case before it.
        const std::string loginBefore = connection->getUrlLoginCurrent();
        EXPECT_EQ(AppServiceWrapper::setServerOverride(c.server), c.ok) << c.server;
        EXPECT_EQ(connection->getUrlLoginCurrent(), c.ok ? std::string(c.login) : loginBefore) << c.server;
        if (c.ok) {
            EXPECT_EQ(connection->getUrlWCSCurrent(), c.channel);
        }
    }
    // The override writes nothing, and removing it brings the file's address back.
    EXPECT_EQ(engine::FileUtils::getInstance()->getValueMapFromFile(writable + "server.bin").size(), 2u);
    AppServiceWrapper::setServerOverride("");
    EXPECT_EQ(connection->getUrlLoginCurrent(), "http://other.test:9000/hollow-finch/login");
}

// "1104" asks for the run a player holds on a level: the level in the world data, the player in the user
// data; a body without either sends nothing.
TEST_F(Client, AHeldRunIsAskedForByLevelAndPlayer) {
    connect();
    answerChannelWith([](const std::string&) { return std::vector<std::string>{}; });
    const size_t before = sentEnvelopes().size();
    // A null argument leaves its key out of the body altogether, which is a different case from
    // the empty objectId tried below.
    auto ask = [](engine::Ref* level, engine::Ref* player) {
        engine::Dictionary* body = engine::Dictionary::create();
        if (level) body->setObject(level, "level");
        if (player) body->setObject(player, "objectId");
        Facade::getInstance()->sendNotification("1104", body);
    };
    ask(engine::Integer::create(3), nullptr);
    ask(nullptr, engine::String::create("obj-1"));
    ask(engine::Integer::create(3), engine::String::create(""));
    // One count covers all three incomplete bodies: no player, no level, and a player id that is
    // present but empty.
    EXPECT_EQ(sentEnvelopes().size(), before);
    ask(engine::Integer::create(3), engine::String::create("obj-1"));
    // Stops the test before back() is parsed, which would otherwise show an older envelope.
    ASSERT_EQ(sentEnvelopes().size(), before + 1);
    rapidjson::Document sent = parse(sentEnvelopes().back());
    EXPECT_EQ(sent["command_id"].GetInt(), 1104);
    EXPECT_EQ(sent["userWorldData"]["level"].GetInt(), 3);
    EXPECT_STREQ(sent["userData"]["objectId"].GetString(), "obj-1");
}

}  // namespace
