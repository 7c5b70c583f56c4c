#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "server/rules/Earnings.h"

class SqlConnection;

// One account: its public object id, the digests of its user id and current token, and its profile.
struct AccountRecord {
    std::string objectId;
    std::string uidHash;
    std::string tokenHash;
    // Counts the logins and bans of the account: a channel that proved its token keeps the generation it
    // saw, and any change of it (a newer login, a ban) sends the channel back to a full check.
    int64_t tokenGeneration = 0;
    int64_t createdMs = 0;
    std::string name;
    int32_t rating = 0;
    int64_t revision = 0;
    // The profile's revision stamp as the client sees it ("updated").
    std::string updated;
    // The profile as JSON text, with the server's own fields filled in.
    std::string profile;
};

// One stored run of a player on a level, with its result.
struct RunRecord {
    std::string runId;
    std::string objectId;
    int32_t level = 0;
    int32_t rating = 0;
    int32_t score = 0;
    int32_t timeMs = 0;
    int32_t version = 0;
    // The run as the table keeps it (RunText::pack; rows of older servers hold the plain text).
    std::string world;
    int64_t createdMs = 0;
    // "ok" once the server re-simulated it and it stands; otherwise why not; empty while unchecked (runs
    // stored by older servers). Only runs that stand are served and ranked.
    std::string verdict;
};

// What the server handed a player to race on a level (1101 answered by 2102): the opponent's run and result,
// and when. A 1102 for that level needs it, and uses it up.
struct MatchTicket {
    std::string opponentRun;
    int32_t opponentScore = 0;
    int32_t opponentTimeMs = 0;
    int64_t issuedMs = 0;
};

// The verdict of a run that stands.
constexpr const char kRunStands[] = "ok";

// A run the server ships with so that a fresh server has opponents: several per level, graded by the rating
// of the player they suit.
struct SeedRecord {
    int32_t level = 0;
    std::string runId;
    std::string name;
    int32_t rating = 0;
    int32_t score = 0;
    int32_t timeMs = 0;
    std::string world;
};

// One leaderboard row before it becomes a record: the player's stored profile and the row's numbers.
struct BoardEntry {
    std::string objectId;
    std::string profile;
    int32_t timeMs = 0;
    int32_t rating = 0;
    std::string runId;
    int32_t place = 0;
};

// A leaderboard: the best rows in order, the number of ranked players, and the asking player's own row when
// they are ranked.
struct Board {
    std::vector<BoardEntry> rows;
    int64_t total = 0;
    std::optional<BoardEntry> own;
};

// The game's tables and every query on them, the same SQL for SQLite and PostgreSQL, values always bound as
// parameters. Each call returns false when the database failed (nothing found is not a failure).
// Whoever holds the connection's thread.
class Store {
public:
    explicit Store(SqlConnection& connection);

    // Creates the tables and indexes that are missing.
    bool migrate(std::string& error);
    SqlConnection& connection() { return _db; }

    // --- Accounts -------------------------------------------------------------------------------------
    bool createAccount(const AccountRecord& account);
    bool findAccountByUidHash(const std::string& uidHash, std::optional<AccountRecord>& out);
    bool findAccount(const std::string& objectId, std::optional<AccountRecord>& out);
    // What a login needs of the account with the user id digest `uidHash`: its object id, token generation
    // and whether it is banned, in one look-up (`found` false when there is no such account).
    bool findLogin(const std::string& uidHash, bool& found, std::string& objectId, int64_t& tokenGeneration,
                   bool& banned);
    // A login: the account's new token, and its next token generation.
    bool setTokenHash(const std::string& objectId, const std::string& tokenHash);
    // Whether the account's token generation and profile revision are still these (`live`). A pipelined
    // batch does not wait for the answer: `live` is true at once and, should it turn out false, the batch
    // runs again unpipelined, where the answer is exact. False when not live or the database failed.
    bool expectAccount(const std::string& objectId, int64_t tokenGeneration, int64_t revision, bool& live);
    // Replaces the profile and its columns; the revision must be the next one. `shownChanged`: what others
    // see of it (name, rating, skin) may have changed, so the level boards that show the player change.
    bool saveProfile(const AccountRecord& account, bool shownChanged = true);

    // --- Earnings ------------------------------------------------------------------------------------
    // What the account's accepted matches earned since its profile was last stored (empty when none).
    bool loadEarnings(const std::string& objectId, Earnings& out);
    bool saveEarnings(const std::string& objectId, const Earnings& earned);
    // Forgets them (the stored profile now holds them).
    bool clearEarnings(const std::string& objectId);

    // --- Names ----------------------------------------------------------------------------------------
    // Claims a name for the account by its uniqueness keys (NameRules::keys); `taken` is set, and no key
    // claimed, when another account holds any of them.
    bool claimName(const std::string& objectId, const std::vector<std::string>& keys, bool& taken);
    // Gives up every key of the account except those in `keep`.
    bool releaseNamesExcept(const std::string& objectId, const std::vector<std::string>& keep);

    // --- Runs -----------------------------------------------------------------------------------------
    // Stores the run as the player's run on its level (replacing their earlier one there) and, for a
    // finished race (score 3) that stands, keeps it as their best time when it is faster.
    bool storeRun(const RunRecord& run);
    // Keeps a run the re-simulation refused, with the reason, for the operator (never served nor ranked).
    bool storeRefusedRun(const RunRecord& run, const std::string& reason);
    // Up to `limit` runs not checked yet, oldest first; on PostgreSQL they stay locked for this transaction
    // and runs other transactions hold are skipped, so several checkers share the work.
    bool uncheckedRuns(int limit, std::vector<RunRecord>& out);
    // Records the check of a stored run: a refused one leaves the boards.
    bool setVerdict(const std::string& runId, const std::string& verdict);
    bool findRun(const std::string& runId, std::optional<RunRecord>& out);
    // The run that stands of another player on `level` whose rating is closest to `rating`, with that
    // player's profile; without the run's text unless `withWorld`. Hidden runs and banned players' runs are
    // never chosen.
    bool nearestRun(int32_t level, const std::string& excludeObjectId, int32_t rating,
                    std::optional<RunRecord>& run, std::string& profile, bool withWorld = true);
    // The text of the run `runId` (none when there is no such run any more).
    bool runWorld(const std::string& runId, std::optional<std::string>& out);
    // The run `objectId` holds on `level` (with its text and the owner's stored profile), when it stands and
    // neither the run nor its player is kept off the boards; none otherwise.
    bool heldRun(int32_t level, const std::string& objectId, std::optional<RunRecord>& run, std::string& profile);

    // --- Match tickets --------------------------------------------------------------------------------
    // Remembers the opponent handed to the player for `level` (replacing an earlier ticket there).
    bool issueTicket(const std::string& objectId, int32_t level, const MatchTicket& ticket);
    // Takes the player's ticket for `level` (none when there is none): it is gone afterwards.
    bool takeTicket(const std::string& objectId, int32_t level, std::optional<MatchTicket>& out);

    // --- Seed runs ------------------------------------------------------------------------------------
    // Stores a seed run (replacing the one of the same level and run id).
    bool putSeed(const SeedRecord& seed);
    // Removes every seed run of `level`.
    bool removeSeeds(int32_t level);
    // The seed runs of `level`, gentlest (lowest rating) first.
    bool findSeeds(int32_t level, std::vector<SeedRecord>& out);
    // The seed run of `level` closest in rating to `rating` (ties to the lower rating); none when the level
    // has no seeds. Of several seeds at that rating, the first whose run id comes after `after` (else the
    // first of all): given the last one a player met, they are handed out in turn.
    bool findSeed(int32_t level, int32_t rating, std::optional<SeedRecord>& out, bool withWorld = true,
                  const std::string& after = "");
    // The run id of the seed the player was last handed on `level` (empty when none).
    bool lastSeed(const std::string& objectId, int32_t level, std::string& runId);
    bool setLastSeed(const std::string& objectId, int32_t level, const std::string& runId);
    // The text of the seed run `runId` of `level` (none when it has gone).
    bool seedWorld(int32_t level, const std::string& runId, std::optional<std::string>& out);

    // --- Leaderboards ---------------------------------------------------------------------------------
    // Fastest finished races on `level`, ties to whoever was first. Boards leave out banned players and
    // hidden runs.
    bool levelBoard(int32_t level, const std::string& objectId, int limit, Board& out);
    // Highest ratings, ties to the older account.
    bool ratingBoard(const std::string& objectId, int limit, Board& out);
    // The asking player's own row of a level board whose top rows are `top` (set when they are ranked).
    bool levelOwnRow(int32_t level, const std::string& objectId, const std::vector<BoardEntry>& top,
                     std::optional<BoardEntry>& own);
    // What the level board of `level` stands on, as a text that changes whenever it may have changed, in any
    // process on the database: every change of best times, of a shown profile of a player with a best time
    // there, a ban or a hidden run writes a fresh random stamp into one of the level's stripes (each store
    // picks one, so concurrent writers seldom wait on one row). A stamp never comes back, also not after a
    // rollback, so a board kept under one is the board of that state.
    bool boardStamp(int32_t level, std::string& out);
    // The changes that move board stamps: the level's, every level the player has a best time on, the level
    // of the run.
    bool touchBoard(int32_t level);
    bool touchBoardsOf(const std::string& objectId);
    bool touchBoardOfRun(const std::string& runId);

    // --- Moderation ------------------------------------------------------------------------------------
    // Whether an operator banned the account (its logins are refused, its rows shown nowhere).
    bool isBanned(const std::string& objectId, bool& banned);
    // Keeps the time and address of a login (the last twenty per account). `loginsBefore`, when known, is
    // how many logins the account may hold already: below twenty none is forgotten, without a look.
    bool recordLogin(const std::string& objectId, int64_t atMs, const std::string& address,
                     int64_t loginsBefore = -1);

private:
    // Gives the runs table its verdict column (tables of older servers have none).
    bool addVerdictColumn();
    // Gives the accounts table its token generation (tables of older servers have none).
    bool addTokenGenerationColumn();
    // Fills the name keys from the names an older server claimed, when there are none yet.
    bool keyClaimedNames();
    // PostgreSQL: stores the players' runs without compressing them again (tables of older servers tried).
    bool storeRunsUncompressed();

    // A fresh board stamp value.
    int64_t nextStamp();

    SqlConnection& _db;
    int64_t _stripe = 0;
    std::mt19937_64 _stamps;
};
