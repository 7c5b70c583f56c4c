/*
 * Picks the run a training match is raced against, keeps the player's best run per level on disk,
 * and holds a match to be watched again. Local runs go to disk as packed JSON text, one file per
 * level, and come back the same way. finishMs() is the measure that decides both whether a new run
 * replaces the stored one and whether the stored one is fit to race. The server's opponent, when
 * set, takes precedence over the held run in getEnemyName().
 */
#include "game/match/LevelDataProxy.h"

#include <cmath>

#include "engine/io/FileUtils.h"
#include "game/match/MatchSession.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"
#include "protocol/StampData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"

LevelDataProxy::LevelDataProxy() : Proxy(NAME()) {}

LevelDataProxy::~LevelDataProxy() {
    if (_enemyStampData) _enemyStampData->release();
    if (_enemyWorldData) _enemyWorldData->release();
}

void LevelDataProxy::setEnemyStampData(StampData* run) {
    engine::assignRetained(_enemyStampData, run);
    // Clears the beginner mark for whichever run comes in, so a caller that holds a beginner's run
    // must set the mark afterwards.
    _enemyIsBeginner = false;
}

void LevelDataProxy::removeEnemyStampData() {
    setEnemyStampData(nullptr);
}

void LevelDataProxy::setEnemyWorldData(UserWorldData* worldData) {
    engine::assignRetained(_enemyWorldData, worldData);
}

std::string LevelDataProxy::localFilePath(int level) {
    return engine::FileUtils::getInstance()->getWritablePath() + "stamp_" + Utils::intToStr(level) + ".txt";
}

bool LevelDataProxy::saveLocalStampData(StampData* run, int level) {
    if (!run) return false;
    const std::string packed = Utils::compress_string(run->toJsonText(), kCompressionLevel);
    if (packed.empty()) return false;
    return engine::FileUtils::getInstance()->writeStringToFile(packed, localFilePath(level));
}

std::string LevelDataProxy::replayFilePath(int level) {
    return engine::FileUtils::getInstance()->getWritablePath() + "replay_" + Utils::intToStr(level) + ".txt";
}

bool LevelDataProxy::saveLastMatch(const MatchReplay& match) {
    if (match.empty() || match.ownRun.size() > MatchReplay::kMaxRunBytes ||
        match.opponentRun.size() > MatchReplay::kMaxRunBytes)
        return false;
    const std::string packed = Utils::compress_string(match.toText(), kCompressionLevel);
    if (packed.empty()) return false;
    return engine::FileUtils::getInstance()->writeStringToFile(packed, replayFilePath(match.level));
}

bool LevelDataProxy::loadLastMatch(int level) {
    // Cleared first, so every failure below leaves nothing to watch; the file is read into a local
    // and only moved over once its text and level have passed.
    _replay = MatchReplay{};
    const std::string path = replayFilePath(level);
    auto* files = engine::FileUtils::getInstance();
    if (!files->isFileExist(path)) return false;
    const std::string packed = files->getStringFromFile(path);
    // Two runs and two names inflate to a few times their packed size; more is not a file of ours.
    if (packed.empty() || packed.size() > 2 * MatchReplay::kMaxRunBytes) return false;
    MatchReplay read;
    if (!read.fromText(Utils::decompress_string(packed.data(), packed.size())) || read.level != level) return false;
    _replay = std::move(read);
    return true;
}

bool LevelDataProxy::setWatchedRun(const UserWorldData* run) {
    _replay = MatchReplay::fromWorld(run);
    return !_replay.empty();
}

MatchReplay LevelDataProxy::takeReplay() {
    MatchReplay taken = std::move(_replay);
    _replay = MatchReplay{};
    return taken;
}

std::string LevelDataProxy::beginnerRunFile(int level, int index) {
    return "opponents/beginner_" + Utils::intToStr(level) +
           (index > 0 ? "_" + Utils::intToStr(index + 1) : std::string()) + ".json";
}

int LevelDataProxy::finishMs(const StampData* run) {
    if (!run) return -1;
    int points = 0;
    for (const StampData::StarStamp& star : run->getStarStamps()) {
        // The left test runs first, so stamps of other types never raise the count. Scored stamps
        // at 4.2, 9.5 and 12.345 s give 12345.
        if (star.type != StampData::StarStamp::Scored || ++points < MatchSession::kWinningScore) continue;
        // Stamps carry whole milliseconds of the match clock.
        return static_cast<int>(std::lround(static_cast<double>(star.time) * 1000.0));
    }
    return -1;
}

StampData* LevelDataProxy::readLocalRun(int level) {
    const std::string path = localFilePath(level);
    auto* files = engine::FileUtils::getInstance();
    if (!files->isFileExist(path)) return nullptr;
    const std::string packed = files->getStringFromFile(path);
    auto* run = StampData::create();
    run->fromJsonText(Utils::decompress_string(packed.data(), packed.size()));
    return run;
}

bool LevelDataProxy::keepIfBest(StampData* run, int level) {
    const int time = finishMs(run);
    if (time < 0) return false;
    const int best = finishMs(readLocalRun(level));
    // -1 covers both no file and a run that never finished, so either is replaced. A tie keeps the
    // old run: against a best of 41000 ms, 40999 is written and 41000 is not.
    if (best >= 0 && best <= time) return false;
    return saveLocalStampData(run, level);
}

void LevelDataProxy::setLocalEnemyStampData(int level) {
    StampData* own = readLocalRun(level);
    if (finishMs(own) >= 0) {
        setEnemyStampData(own);
        return;
    }
    auto* files = engine::FileUtils::getInstance();
    // A reference into the map, so the changes below last; a level not seen before starts at 0.
    // With two shipped files the calls take index 0, then 1, then find no file at 2 and start over
    // with 0, leaving 1 for the next.
    int& turn = _beginnerTurns[level];
    std::string shipped = files->getStringFromFile(beginnerRunFile(level, turn));
    if (shipped.empty() && turn > 0) {
        // Past the last one: the first comes again.
        turn = 0;
        shipped = files->getStringFromFile(beginnerRunFile(level, turn));
    }
    if (shipped.empty()) {
        // Only an unfinished run of one's own can get here; with none at all, the held run stays
        // as it is.
        if (own) setEnemyStampData(own);
        return;
    }
    ++turn;
    auto* run = StampData::create();
    run->fromJsonText(shipped);
    setEnemyStampData(run);
    _enemyIsBeginner = true;
}

std::string LevelDataProxy::getEnemyName() const {
    if (_enemyWorldData) {
        // Online the name comes from the server's data alone: without user data it is empty and
        // does not fall back to the training names below.
        const UserData* enemy = _enemyWorldData->getUserData();
        return enemy ? enemy->getName() : std::string();
    }
    if (!_enemyStampData) return std::string();
    if (_enemyIsBeginner) return TextUtil::getInstance()->makeText("ZRK,match,rookie");
    const int best = finishMs(_enemyStampData);
    if (best >= 0) return TextUtil::getInstance()->makeText("ZRK,match,own_best", best);
    return TextUtil::getInstance()->makeText("ZRK,match,own_run");
}
