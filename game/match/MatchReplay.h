#pragma once

#include <string>

class UserWorldData;

// What watching a run again needs: the player's run as it was saved (mirrored for the other side, as the
// server keeps runs), the opponent's run of that match (empty for a run watched alone), both names, the
// score and when the match closed. The last match on each level is kept in the writable directory
// ("replay_" + level + ".txt", one zlib stream of toText()); a run from the leaderboard is watched the same
// way. Main thread only.
struct MatchReplay {
    // A run text longer than this is not kept (a 180-s run is about 200 KB).
    static constexpr size_t kMaxRunBytes = 2u << 20;

    int level = -1;
    std::string ownRun;
    std::string opponentRun;
    std::string playerName;
    std::string opponentName;
    int scorePlayer = 0;
    int scoreEnemy = 0;
    // Match time at the close, milliseconds; the replay ends there.
    int timeMs = 0;

    // Whether there is a run to watch.
    bool empty() const { return ownRun.empty(); }
    // The JSON text of the record.
    std::string toText() const;
    // Reads a text of toText(); false (and an empty record) when it is not one, names a level the game does
    // not have, or holds a run over the size limit.
    bool fromText(const std::string& text);
    // A leaderboard run the server sent (its player's run alone): empty when `world` holds none.
    static MatchReplay fromWorld(const UserWorldData* world);
};
