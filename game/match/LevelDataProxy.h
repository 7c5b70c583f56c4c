#pragma once

#include <map>
#include <string>

#include "game/core/Proxy.h"
#include "game/match/MatchReplay.h"
#include "game/online/OpponentHolder.h"

class StampData;
class UserWorldData;

// Holds the opponent of the next or current match: a stored run from the server (online) or, in training,
// the player's personal best on the level (the fastest run to 3 points, online or in training), kept in the
// local run file "stamp_" + level + ".txt" of the writable directory as one zlib stream of the run's JSON
// text; a level with no finished run of one's own races the beginners' runs shipped in the package in turn
// ("opponents/beginner_" + level + ".json", then "opponents/beginner_" + level + "_2.json", ...). Create
// with new (autoreleased).
// Main thread only.
class LevelDataProxy : public Proxy, public OpponentHolder {
public:
    static const char* NAME() { return kProxyName; }
    // Compression level of the local run files.
    static constexpr int kCompressionLevel = 9;

    LevelDataProxy();
    ~LevelDataProxy() override;

    // Holds `run` (retained) and drops the previous one; null drops it.
    void setEnemyStampData(StampData* run);
    // The held run (borrowed), or null.
    StampData* getEnemyStampData() const { return _enemyStampData; }
    void removeEnemyStampData();
    // Holds the server's opponent (retained) and drops the previous one; null drops it. Its presence makes
    // the match an online one.
    void setEnemyWorldData(UserWorldData* worldData) override;
    UserWorldData* getEnemyWorldData() const { return _enemyWorldData; }

    // Replaces the level's local run file with `run`, atomically; false when the write fails.
    bool saveLocalStampData(StampData* run, int level);
    // Keeps `run` (a finished match's mirrored run, borrowed) as the level's local run when it reached 3
    // points faster than the run there, or the run there never did; true when it was written.
    bool keepIfBest(StampData* run, int level);
    // The level's local run (new, autoreleased), or null when there is no file.
    static StampData* readLocalRun(int level);
    // Makes the level's finished local run (the personal best) the held run; without one, the next in turn of
    // the beginners' runs the package ships for the level; without that, whatever local run there is; nothing when there is none.
    void setLocalEnemyStampData(int level);
    // The match time in milliseconds at which `run` scored its third point, or -1 when it never did.
    static int finishMs(const StampData* run);
    // Writable directory + "stamp_" + level + ".txt".
    static std::string localFilePath(int level);
    // The package file of the level's beginner run number `index` (from 0; plain JSON).
    static std::string beginnerRunFile(int level, int index = 0);
    // The opponent's name as the level screen and the result card show it: the server's player name online;
    // in training who the held run is ("ZRK,match,rookie" for the shipped beginner's run, "ZRK,match,own_best"
    // with its time for the player's personal best, "ZRK,match,own_run" for an unfinished run of one's own);
    // empty when there is no opponent.
    std::string getEnemyName() const;
    // The last match on a level, to watch again: replaces the level's replay file ("replay_" + level +
    // ".txt" in the writable directory, one zlib stream; one file per level, a run at most
    // MatchReplay::kMaxRunBytes); false when it is not kept.
    bool saveLastMatch(const MatchReplay& match);
    // Makes the level's last match the run to watch; false (and nothing to watch) without a readable one.
    bool loadLastMatch(int level);
    static std::string replayFilePath(int level);
    // A run from the leaderboard becomes the run to watch; false when the server sent none.
    bool setWatchedRun(const UserWorldData* run) override;
    // The run to watch next (empty for none), and taking it (it is then empty).
    const MatchReplay& getReplay() const { return _replay; }
    MatchReplay takeReplay();

    // Whether the held run is the package's beginner run.
    bool isEnemyBeginnerRun() const { return _enemyIsBeginner; }

private:
    StampData* _enemyStampData = nullptr;
    UserWorldData* _enemyWorldData = nullptr;
    bool _enemyIsBeginner = false;  // the held run is the package's beginner run
    std::map<int, int> _beginnerTurns;  // per level: the beginner's run that comes next
    MatchReplay _replay;
};
