#pragma once

class UserWorldData;

// Where a match the server found leaves its opponent until the match opens: the match's opponent holder
// (`LevelDataProxy`) is one, registered under `kProxyName`, so the online commands need nothing of the
// match. Main thread only.
class OpponentHolder {
public:
    static constexpr const char* kProxyName = "LevelDataProxy";

    virtual ~OpponentHolder() = default;
    // Holds the server's opponent (retained) and drops the previous one; null drops it.
    virtual void setEnemyWorldData(UserWorldData* opponent) = 0;
    // Takes a player's run the server sent to be watched (borrowed); false when it holds nothing to watch.
    virtual bool setWatchedRun(const UserWorldData* run) = 0;
};
