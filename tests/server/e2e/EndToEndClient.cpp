// The game's real online layer against a running pendula-server: registration, login, the channel and every
// command, for two accounts. Run by e2e.sh with the server's address; exits non-zero on the first failure.
#include <fstream>
#include <sstream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "game/core/Facade.h"
#include "game/core/Mediator.h"
#include "game/core/Notification.h"
#include "game/match/LevelDataProxy.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/GameConfig.h"
#include "game/online/OnlineCommands.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "protocol/StampData.h"
#include "protocol/UserData.h"
#include "protocol/UserTopRatingData.h"
#include "protocol/UserWorldData.h"

namespace {

// Plays three devices one after another in a single process against a live server: a new player,
// the same player returning, and a second player who meets the first one's run. Each device is a
// fresh Facade with its proxies, commands and a Listener. A step sends a notification, then turns
// the main loop until the Listener or a proxy shows the answer. The first player's id, name and
// stored run carry over to the later parts, so their order matters. Failed checks add up in one
// counter that decides the exit code, while a failed login ends the program at once.
int failures = 0;

// Does not stop on a failure: the later steps still run and print their own result, and main turns
// the counter into the exit code.
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

// Keeps what the screens would hear.
class Listener : public Mediator {
public:
    Listener() : Mediator("EndToEndListener") {}
    // The waits below count names in `heard`, so a notification the test waits for has to be
    // listed here.
    std::vector<const char*> listNotificationInterests() override {
        return {"user_connect", "open_match",   "set_rating_data",
                "3281",         "cmd_response", "connection_interrupted"};
    }
    // Each board replaces the rows of the one before, and a body that is not an array leaves them
    // empty. The rows are copied into plain values, so the checks do not depend on how long the
    // array lives.
    void handleNotification(Notification* n) override {
        heard.push_back(n->getName());
        if (std::string(n->getName()) == "set_rating_data") {
            rows.clear();
            if (auto* array = dynamic_cast<engine::Array*>(n->getBody())) {
                for (size_t i = 0; i < array->count(); ++i) {
                    auto* row = array->at<UserTopRatingData>(i);
                    rows.push_back({row->getPlace(), row->getLastPlace(), row->getTime(),
                                    row->getUserData() ? row->getUserData()->getObjectId() : ""});
                }
            }
        }
    }
    // Counts since the device started, not since the last question. A wait for a repeated answer
    // therefore has to compare with a count taken before asking, as askBoard does.
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& h : heard) n += h == name;
        return n;
    }
    struct Row {
        int place, lastPlace, time;
        std::string objectId;
    };
    std::vector<std::string> heard;
    std::vector<Row> rows;
};

// Replaced by each startDevice, so every device begins with nothing heard and an earlier login
// cannot satisfy a later wait.
Listener* listener = nullptr;

// Tests the condition before the deadline, so one that already holds returns true without turning
// the loop. Each turn reports 1/60 s to the director but may take little more than the 2 ms sleep,
// which is why the limit is measured on the steady clock and not in frames.
bool runUntil(const std::function<bool()>& done, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Keeps the device running for the length of a match: the server takes a run no sooner after its opponent
// was handed out than the run lasts (less a second's slack).
void playFor(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The limit must lie beyond the wait itself: 9800 ms gives 9 + 5 = 14 s.
    runUntil([until]() { return std::chrono::steady_clock::now() >= until; }, milliseconds / 1000 + 5);
}

// Looked up on each call because every device has a new Facade; a pointer kept from an earlier
// device would not be this one's proxy.
UserDataProxy* profile() {
    return dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()));
}
LevelDataProxy* levels() {
    return dynamic_cast<LevelDataProxy*>(Facade::getInstance()->retrieveProxy(LevelDataProxy::NAME()));
}

// A fresh device: its own writable directory, the proxies and commands as the start-up registers them.
void startDevice(const std::string& directory) {
    // Emptying the directory removes settings left by an earlier run of the test, so a login
    // starts without a stored id.
    std::system(("rm -rf '" + directory + "' && mkdir -p '" + directory + "'").c_str());
    // Set before the proxies exist, so that whatever they read or write belongs to this device.
    engine::FileUtils::getInstance()->setWritablePath(directory);
    Facade* facade = Facade::getInstance();
    facade->registerProxy(new SettingsProxy());
    facade->registerProxy(new UserDataProxy());
    facade->registerProxy(new LevelDataProxy());
    registerOnlineCommands();
    listener = new Listener();
    facade->registerMediator(listener);
}

// Drops both singletons, so the next startDevice builds on a new Facade. Proxies and the listener
// of the old device must not be used after this; main copies the ids and names it still needs into
// strings beforehand.
void stopDevice() {
    AppServiceWrapper::destroyInstance();
    Facade::destroyInstance();
    engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
}

// Returns only whether the channel was reached. The second wait leaves a revision stamp in the
// profile, and it keeps the answer to the login's own 1280 from being mistaken for the answer to a
// later update.
bool logIn(const char* who) {
    Facade::getInstance()->sendNotification("login_user");
    const bool connected = runUntil([]() { return listener->count("user_connect") > 0; });
    check(connected, std::string(who) + ": registration, login, channel, 1000 answered by 1999");
    // The first synchronisation sends the merged profile (1280); wait for its answer.
    runUntil([]() { return !profile()->getUserData()->getUpdated().empty(); });
    return connected;
}

// A finished race on level 0 as the client records and sends it (mirrored): the shipped seed run, which the
// server's re-simulation accepts, finished at kRunTimeMs.
constexpr int kRunTimeMs = 9800;
std::string finishedRun() {
    std::ifstream in(std::string(PENDULA_SEED_DIR) + "/seed_0.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A match lost to an opponent that reached 3 at `endMs`: the player model's seed run of level 0 as far as
// the level screen records it (until the enemy's third point); it scored once by then.
constexpr int kLostPoints = 1;
// Copies the stamps of each kind up to the cut into a new run, so a kind without a loop here would
// be missing from the result.
std::string runCutAt(int endMs) {
    std::ifstream in(std::string(PENDULA_SEED_DIR) + "/seed_0_medium.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    StampData* whole = StampData::create();
    whole->fromJsonText(text.str());
    StampData* cut = StampData::create();
    // The cut lies 0.2 s after the finish: 9800 ms gives 10.0 s, and a stamp at exactly that time
    // is kept.
    const float end = static_cast<float>(endMs) / 1000.0f + 0.2f;
    for (const auto& s : whole->getStateStamps())
        if (s.time <= end) cut->addStateStamp(s.time, s.position, s.velocity, s.angularVelocity);
    for (const auto& s : whole->getRopeStamps())
        if (s.time <= end) cut->addRopeStamp(s.time, s.origin, s.target);
    for (const auto& s : whole->getForceStamps())
        if (s.time <= end) cut->addForceStamp(s.time, s.force);
    for (const auto& s : whole->getRopeLengthStamps())
        if (s.time <= end) cut->addRopeLengthStamp(s.time, s.length);
    for (const auto& s : whole->getStarStamps())
        if (s.time <= end) cut->addStarStamp(s.time, s.type, s.name);
    // The configuration has no time to compare, so it is carried over whatever the cut.
    const StampData::ConfigStamp config = whole->getConfigStamp();
    cut->addConfigStamp(config.magnet, config.funnel, config.catapult);
    return cut->toJsonText();
}

// Returns without waiting for the answer. The caller must have asked for an opponent on this level
// and let the run's length pass first, and `time` is in milliseconds.
void sendRun(int level, int score, int time, const std::string& json) {
    engine::Dictionary* body = engine::Dictionary::create();
    body->setObject(engine::Integer::create(level), "level");
    body->setObject(engine::Integer::create(score), "score");
    body->setObject(engine::Integer::create(time), "time");
    body->setObject(engine::String::create(json), "worldDataJson");
    Facade::getInstance()->sendNotification("1102", body);
}

void askOpponent(int level) {
    // Forgets the previous opponent, so that a later non-null value can only come from the new
    // answer. Without this, the wait before the second match would end at once on the old run.
    levels()->setEnemyWorldData(nullptr);
    engine::Dictionary* body = engine::Dictionary::create();
    body->setObject(engine::Integer::create(level), "level");
    Facade::getInstance()->sendNotification("1101", body);
}

void askBoard(int level) {
    // Boards are asked for several times on one device, so the wait needs one more than the count
    // so far. Once it ends, `rows` holds the new board.
    const size_t before = listener->count("set_rating_data");
    Facade::getInstance()->sendNotification("1103", engine::Integer::create(level));
    check(runUntil([before]() { return listener->count("set_rating_data") > before; }),
          "1103 for level " + std::to_string(level) + " answered");
}

}  // namespace

int main(int argc, char** argv) {
    // Setup errors exit with 2, failed checks and logins with 1.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s HOST:PORT CONFIG.json WORKDIR\n", argv[0]);
        return 2;
    }
    if (!GameConfig::shared().loadFromFile(argv[2])) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    // Has to be in place before the first login opens a connection.
    if (!AppServiceWrapper::setServerOverride(argv[1])) {
        std::fprintf(stderr, "bad server address %s\n", argv[1]);
        return 2;
    }
    const std::string work = argv[3];

    // --- First player ---------------------------------------------------------------------------------
    startDevice(work + "/first");
    if (!logIn("first player")) return 1;
    const std::string firstId = profile()->getUserData()->getObjectId();
    check(firstId.size() == 32, "the server gave the profile its object id");
    // One capitalised word and four digits that do not start with zero: Abc1000 fits, Abc0999 does
    // not. regex_match needs the whole name to fit.
    const std::regex defaultName("[A-Z][a-z]+[1-9][0-9]{3}");
    const std::string firstName = profile()->getUserData()->getName();
    check(std::regex_match(firstName, defaultName),
          "the client shows the default name the server gave the new account: " + firstName);

    askOpponent(0);
    check(runUntil([]() { return listener->count("open_match") > 0; }),
          "1101 answered by 2102, open_match sent");
    UserWorldData* seed = levels()->getEnemyWorldData();
    // rfind with position 0 tests for a prefix only. The null tests come first, so a missing
    // opponent fails the check instead of being dereferenced.
    check(seed && seed->getUserData() && !seed->getUserData()->getName().empty() &&
              seed->getObjectId().rfind("seed0", 0) == 0 && seed->getScore() == 3,
          "a fresh server's opponent is one of its seed runs");
    if (seed) {
        StampData* replay = StampData::create();
        replay->fromJsonText(seed->getWorldDataJson());
        check(replay->getVersion() == 1 && !replay->getStateStamps().empty(),
              "the seed run is a recorded run");
    }

    // The wait begins only after the opponent has arrived, so the full 9.8 s lie between the two.
    playFor(kRunTimeMs);
    sendRun(0, 3, kRunTimeMs, finishedRun());
    askBoard(0);
    // Exactly one row needs a database in which nobody has stored a run on level 0 yet, and it
    // also shows that the seed runs are not ranked.
    check(listener->rows.size() == 1 && listener->rows[0].objectId == firstId &&
              listener->rows[0].time == kRunTimeMs && listener->rows[0].place == 1 &&
              listener->rows[0].lastPlace == 1,
          "1102 stored the run: the level board shows it first of one");

    // Taken before the update is sent, because the wait below recognises the answer by a changed
    // stamp.
    const std::string stamp = profile()->getUserData()->getUpdated();
    // What the race won may pay: 3 x 10 + 50 gold.
    profile()->addMoney(80);
    profile()->addRating(30);
    profile()->sendUpdate();
    check(runUntil([&stamp]() { return profile()->getUserData()->getUpdated() != stamp; }),
          "1280 answered with a new revision stamp");
    check(profile()->getUserData()->getMoney() == 80 && !profile()->getUserData()->getNeedUpdate(),
          "the stored profile keeps the gold and the change is no longer pending");

    profile()->updateName("Ada");
    // This wait proves something only because the name changes with the server's answer and not
    // when it is asked for; the refused name further down checks that same rule.
    check(runUntil([]() { return profile()->getUserData()->getName() == "Ada"; }), "1281 renamed the player");
    // -1 asks for the rating board instead of a level's board.
    askBoard(-1);
    check(!listener->rows.empty() && listener->rows[0].objectId == firstId,
          "the rating board ranks the player");
    // This is the id a login presents, unlike the object id in `firstId`. It has to be read before
    // stopDevice takes the settings away.
    const std::string firstUid =
        Facade::getInstance()->retrieveProxy(SettingsProxy::NAME())
            ? dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()))
                  ->getSettings()
                  ->getUserUid()
            : "";
    stopDevice();

    // --- The first player comes back: a later start logs in with the stored id --------------------------
    startDevice(work + "/first-again");
    {
        auto* settings =
            dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()));
        // Must happen before logIn, which would otherwise find no stored id and register another
        // account.
        settings->getSettings()->setUserUid(firstUid);
        settings->save();
    }
    if (!logIn("returning player")) return 1;
    // This device's directory started empty, so the name Ada can only have come from the server.
    check(profile()->getUserData()->getObjectId() == firstId && profile()->getUserData()->getName() == "Ada",
          "the returning player gets the same account back");
    stopDevice();

    // --- Second player ---------------------------------------------------------------------------------
    startDevice(work + "/second");
    if (!logIn("second player")) return 1;
    const std::string secondName = profile()->getUserData()->getName();
    check(std::regex_match(secondName, defaultName) && secondName != firstName,
          "the second account got a default name of its own: " + secondName);
    check(profile()->getUserData()->getObjectId() != firstId,
          "the second player has an account of their own");
    askOpponent(0);
    check(runUntil([]() { return levels()->getEnemyWorldData() != nullptr; }),
          "1101 answered for the second player");
    UserWorldData* opponent = levels()->getEnemyWorldData();
    // The same question brought the first player a seed run; now that a player's run is stored on
    // the level, it is preferred.
    check(opponent && opponent->getUserData() && opponent->getUserData()->getObjectId() == firstId &&
              opponent->getUserData()->getName() == "Ada" && opponent->getTime() == kRunTimeMs,
          "the opponent is the first player's stored run");
    profile()->updateName("Ada");
    check(runUntil([]() { return listener->count("3281") > 0; }), "a taken name is answered by 3281");
    check(profile()->getUserData()->getName() != "Ada", "the refused name is not taken locally");

    // A won race against Ada's run (3 points at the same time): the server adds the win's 30.
    playFor(kRunTimeMs);
    sendRun(0, 3, kRunTimeMs, finishedRun());
    // Every update needs a stamp of its own; the one from the login would already differ after the
    // first answer.
    std::string stamp2 = profile()->getUserData()->getUpdated();
    profile()->addMoney(80);
    profile()->addRings(0, 3);
    profile()->addRating(30);
    profile()->sendUpdate();
    // The wait comes first in the condition, so rating and gold are read only after the answer: 0
    // + 30 and 0 + 80.
    check(runUntil([&stamp2]() { return profile()->getUserData()->getUpdated() != stamp2; }) &&
              profile()->getUserData()->getRating() == 30 && profile()->getUserData()->getMoney() == 80,
          "the second player's win stands: rating 30, 80 gold");

    // A lost match: Ada's run reaches 3 at 9.8 s first. The run up to then goes to the server, which
    // verifies it against the opponent its ticket named and applies the loss itself: 2 rating off on level
    // 0, 10 gold and a ring for the point. The client's own rating claim moves nothing.
    levels()->setEnemyWorldData(nullptr);
    askOpponent(0);
    // The null wait has to stand on the left, since the right side reads through the pointer it
    // waits for.
    check(runUntil([]() { return levels()->getEnemyWorldData() != nullptr; }) &&
              levels()->getEnemyWorldData()->getUserData()->getObjectId() == firstId,
          "the second match is against Ada's run again");
    playFor(kRunTimeMs);
    sendRun(0, kLostPoints, kRunTimeMs, runCutAt(kRunTimeMs));
    stamp2 = profile()->getUserData()->getUpdated();
    profile()->addMoney(10 * kLostPoints);
    profile()->addRings(0, kLostPoints);
    // A deliberately false claim: locally the rating becomes 30 + 100 = 130, so the 28 expected
    // below can only be the server's own figure.
    profile()->addRating(100);
    profile()->sendUpdate();
    check(runUntil([&stamp2]() { return profile()->getUserData()->getUpdated() != stamp2; }),
          "1280 after the lost match answered");
    UserData* after = profile()->getUserData();
    check(after->getRating() == 28, "the server applied the loss: rating 30 - 2 = 28 (was " +
                                        std::to_string(after->getRating()) + ")");
    // 80 from the win and 10 x 1 for the single point make 90.
    check(after->getMoney() == 90, "the lost match paid 10 gold a point: 90 (was " +
                                       std::to_string(after->getMoney()) + ")");
    // Three rings from the win and one for the point scored in the lost match.
    check(after->getRings(0) == 3 + kLostPoints, "and a ring a point: 4 (was " +
                                                     std::to_string(after->getRings(0)) + ")");
    // The lost run is nobody's opponent: Ada still meets a seed run, not the second player.
    stopDevice();

    std::printf("%s: %d failure(s)\n", failures ? "FAILED" : "PASSED", failures);
    return failures ? 1 : 0;
}
