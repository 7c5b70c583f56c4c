#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SqlConnection;

// What the public pages show of a player: taken from the stored profile.
struct PublicPlayer {
    std::string objectId;
    std::string name;
    int32_t rating = 0;
    int32_t skin = 0;

    // The public fields of a stored profile text (empty fields when it does not parse).
    static PublicPlayer fromProfile(const std::string& profile);
};

// One row of a level's board, as the game's 1103 answers it, and whether its run can be watched.
struct WebBoardRow {
    PublicPlayer player;
    int32_t place = 0;
    int32_t timeMs = 0;
    int32_t rating = 0;
    std::string runId;
    bool watchable = false;
};

struct WebBoardPage {
    std::vector<WebBoardRow> rows;
    int64_t total = 0;
};

// A player's best time on one level and where it stands.
struct WebBest {
    int32_t level = 0;
    int32_t timeMs = 0;
    int32_t place = 0;
    std::string runId;
    bool watchable = false;
};

struct WebPlayer {
    PublicPlayer player;
    std::vector<WebBest> best;
};

// A stored run that may be watched, with its player.
struct WebRun {
    std::string runId;
    int32_t level = 0;
    int32_t timeMs = 0;
    int32_t score = 0;
    int32_t rating = 0;
    int64_t createdMs = 0;
    // As the runs table keeps it (RunText::unpack gives the text).
    std::string world;
    PublicPlayer player;
};

// --- What the operator console sees -------------------------------------------------------------------------

struct ConsolePlayer {
    std::string objectId;
    std::string name;
    int32_t rating = 0;
    int64_t createdMs = 0;
    bool banned = false;
    std::string banReason;
    // The stored profile text.
    std::string profile;
};

struct ConsoleRun {
    std::string runId;
    int32_t level = 0;
    int32_t timeMs = 0;
    int32_t score = 0;
    int32_t rating = 0;
    int64_t createdMs = 0;
    bool hidden = false;
    // "ok" for a run that stands, "refused" (with the reason) for one the verifier refused, empty while
    // a run of an older server waits for its check.
    std::string verdict;
    std::string reason;
};

struct ConsoleLogin {
    int64_t atMs = 0;
    std::string address;
};

struct AuditEntry {
    int64_t atMs = 0;
    std::string operatorName;
    std::string address;
    std::string action;
    std::string target;
    std::string detail;
};

// The queries of the web pages and the operator console, on the game's tables and the moderation tables
// (bans, hidden runs, audit, logins; created by Store::migrate). A banned player's rows and hidden runs never
// appear on a public page, as they never reach a board or the opponent pool. Each call returns false when
// the database failed. Whoever holds the connection's thread.
class WebStore {
public:
    explicit WebStore(SqlConnection& connection) : _db(connection) {}

    // `limit` rows of the level's board from `offset` on (places counted over the whole board).
    bool boardPage(int32_t level, int64_t offset, int limit, WebBoardPage& out);
    // Nothing when there is no such player or they are banned.
    bool player(const std::string& objectId, std::optional<WebPlayer>& out);
    // Nothing when the run is not one the server would hand out as an opponent.
    bool watchableRun(const std::string& runId, std::optional<WebRun>& out);

    // Players whose id is `query` or whose name contains it (at most `limit`).
    bool findPlayers(const std::string& query, int limit, std::vector<ConsolePlayer>& out);
    bool consolePlayer(const std::string& objectId, std::optional<ConsolePlayer>& out);
    bool playerRuns(const std::string& objectId, std::vector<ConsoleRun>& out);
    bool recentLogins(const std::string& objectId, int limit, std::vector<ConsoleLogin>& out);
    bool audit(int limit, std::vector<AuditEntry>& out);

    // Hides or restores a run / bans or unbans a player, and writes the audit row; `changed` is false when
    // the run or player does not exist.
    bool setHidden(const std::string& runId, bool hidden, const AuditEntry& entry, bool& changed);
    bool setBanned(const std::string& objectId, bool banned, const AuditEntry& entry, bool& changed);

private:
    SqlConnection& _db;
};
