/*
 * Keeps accounts, names, runs, best times, seeds and logins in SQL tables, all through one
 * SqlConnection. `migrate` has to succeed first, because later queries name columns that it adds.
 * Lookups wait for their answer and return whether the database gave one, so "not found" is true
 * with an empty result. Many writes are deferred instead: their true may only mean "sent", and a
 * failure then shows at the next `execute`, `flush` or commit. Writes that change a level board
 * also renew that level's stamp, which `boardStamp` reads back.
 */
#include "server/storage/Store.h"

#include <algorithm>
#include <cstdlib>

#include "server/rules/NameRules.h"
#include "server/storage/SqlConnection.h"

namespace {

// Both databases understand this schema as written: TEXT, INTEGER (32-bit numbers) and BIGINT (times in
// milliseconds), no engine-specific types.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS accounts ("
    " object_id TEXT PRIMARY KEY,"
    " uid_hash TEXT NOT NULL UNIQUE,"
    " token_hash TEXT NOT NULL,"
    " created_ms BIGINT NOT NULL,"
    " name TEXT NOT NULL,"
    " rating INTEGER NOT NULL,"
    " revision BIGINT NOT NULL,"
    " updated TEXT NOT NULL,"
    " profile TEXT NOT NULL,"
    " token_generation BIGINT NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS accounts_by_rating ON accounts (rating DESC, created_ms, object_id)",
    "CREATE TABLE IF NOT EXISTS names ("
    " name TEXT PRIMARY KEY,"
    " object_id TEXT NOT NULL REFERENCES accounts (object_id))",
    "CREATE INDEX IF NOT EXISTS names_by_account ON names (object_id)",
    // The uniqueness keys of the names in use (NameRules::keys: look-alike names share a key); the table
    // "names" above holds names as older servers claimed them and is read once, to fill this one.
    "CREATE TABLE IF NOT EXISTS name_keys ("
    " name_key TEXT PRIMARY KEY,"
    " object_id TEXT NOT NULL REFERENCES accounts (object_id))",
    "CREATE INDEX IF NOT EXISTS name_keys_by_account ON name_keys (object_id)",
    "CREATE TABLE IF NOT EXISTS runs ("
    " run_id TEXT PRIMARY KEY,"
    " object_id TEXT NOT NULL REFERENCES accounts (object_id),"
    " level INTEGER NOT NULL,"
    " rating INTEGER NOT NULL,"
    " score INTEGER NOT NULL,"
    " time_ms INTEGER NOT NULL,"
    " version INTEGER NOT NULL,"
    " world TEXT NOT NULL,"
    " created_ms BIGINT NOT NULL,"
    " UNIQUE (object_id, level))",
    "CREATE INDEX IF NOT EXISTS runs_by_level_rating ON runs (level, rating)",
    "CREATE TABLE IF NOT EXISTS best_times ("
    " object_id TEXT NOT NULL REFERENCES accounts (object_id),"
    " level INTEGER NOT NULL,"
    " time_ms INTEGER NOT NULL,"
    " rating INTEGER NOT NULL,"
    " run_id TEXT NOT NULL,"
    " achieved_ms BIGINT NOT NULL,"
    " PRIMARY KEY (object_id, level))",
    "CREATE INDEX IF NOT EXISTS best_times_by_level ON best_times (level, time_ms, achieved_ms, object_id)",
    "CREATE TABLE IF NOT EXISTS earnings ("
    " object_id TEXT PRIMARY KEY REFERENCES accounts (object_id),"
    " earned TEXT NOT NULL)",
    // The opponent each player was last handed on each level.
    "CREATE TABLE IF NOT EXISTS match_tickets ("
    " object_id TEXT NOT NULL,"
    " level INTEGER NOT NULL,"
    " opponent_run TEXT NOT NULL,"
    " opponent_score INTEGER NOT NULL,"
    " opponent_time_ms INTEGER NOT NULL,"
    " issued_ms BIGINT NOT NULL,"
    " PRIMARY KEY (object_id, level))",
    // The seed run each player was last handed on each level (the next one of the same rating comes next).
    "CREATE TABLE IF NOT EXISTS seed_turns ("
    " object_id TEXT NOT NULL,"
    " level INTEGER NOT NULL,"
    " run_id TEXT NOT NULL,"
    " PRIMARY KEY (object_id, level))",
    // Runs the re-simulation refused, kept for the operator.
    "CREATE TABLE IF NOT EXISTS refused_runs ("
    " run_id TEXT PRIMARY KEY,"
    " object_id TEXT NOT NULL,"
    " level INTEGER NOT NULL,"
    " score INTEGER NOT NULL,"
    " time_ms INTEGER NOT NULL,"
    " reason TEXT NOT NULL,"
    " world TEXT NOT NULL,"
    " created_ms BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS refused_runs_by_account ON refused_runs (object_id, created_ms)",
    // Several seed runs per level, graded by rating (the one-per-level table "seed_runs" of older servers is
    // left alone; its seeds are planted here again).
    "CREATE TABLE IF NOT EXISTS level_seeds ("
    " level INTEGER NOT NULL,"
    " run_id TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " rating INTEGER NOT NULL,"
    " score INTEGER NOT NULL,"
    " time_ms INTEGER NOT NULL,"
    " world TEXT NOT NULL,"
    " PRIMARY KEY (level, run_id))",
    // Moderation: banned players and hidden runs leave every board and the opponent pool; every operator
    // action is kept in the audit table; the last logins of each account are kept for the console.
    "CREATE TABLE IF NOT EXISTS bans ("
    " object_id TEXT PRIMARY KEY REFERENCES accounts (object_id),"
    " at_ms BIGINT NOT NULL,"
    " operator TEXT NOT NULL,"
    " reason TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS hidden_runs ("
    " run_id TEXT PRIMARY KEY,"
    " at_ms BIGINT NOT NULL,"
    " operator TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS audit ("
    " at_ms BIGINT NOT NULL,"
    " operator TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " action TEXT NOT NULL,"
    " target TEXT NOT NULL,"
    " detail TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS audit_by_time ON audit (at_ms)",
    "CREATE TABLE IF NOT EXISTS logins ("
    " object_id TEXT NOT NULL REFERENCES accounts (object_id),"
    " at_ms BIGINT NOT NULL,"
    " address TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS logins_by_account ON logins (object_id, at_ms)",
    // What each level board stands on (Store::boardStamp): a few stripes of random stamps per level.
    "CREATE TABLE IF NOT EXISTS board_stamps ("
    " level INTEGER NOT NULL,"
    " stripe INTEGER NOT NULL,"
    " stamp BIGINT NOT NULL,"
    " PRIMARY KEY (level, stripe))",
};

// Stripes of each level's board stamp.
constexpr int kBoardStripes = 16;
// Ends an insert into board_stamps: the first touch of a stripe adds its row and later ones
// overwrite the stamp, so a level never has more than kBoardStripes rows.
const char kTouchBoards[] =
    " ON CONFLICT (level, stripe) DO UPDATE SET stamp = excluded.stamp";

// Rows of players who are banned, and runs an operator hid, are left out of boards and the opponent pool.
const char kNotBanned[] = " NOT EXISTS (SELECT 1 FROM bans x WHERE x.object_id = %s)";
const char kNotHidden[] = " NOT EXISTS (SELECT 1 FROM hidden_runs h WHERE h.run_id = %s)";

// Builds the visibility condition for a WHERE clause. It begins with a space, so callers end their
// text with "WHERE" or "AND". Pass qualified columns such as "b.object_id": inside the subquery a
// bare "object_id" would mean the column of bans itself, and a single ban would then hide
// everyone. The names are pasted into the SQL, so they must be constants of the code, never input.
// A null `runColumn` leaves out the hidden-run half, for queries over accounts.
std::string shown(const char* objectColumn, const char* runColumn) {
    std::string out;
    auto put = [&out](const char* pattern, const char* column) {
        std::string text(pattern);
        // Replaces the first "%s" only, so each pattern holds exactly one; a pattern without any
        // would make `replace` throw.
        text.replace(text.find("%s"), 2, column);
        out += text;
    };
    put(kNotBanned, objectColumn);
    if (runColumn) {
        out += " AND";
        put(kNotHidden, runColumn);
    }
    return out;
}

// The order is a contract: `accountFrom` reads these columns by position and `createAccount` binds
// its values in the same order. A new column goes at the end, with both of them and the
// placeholders extended.
const char kAccountColumns[] =
    "object_id, uid_hash, token_hash, created_ms, name, rating, revision, updated, profile, token_generation";
// Same contract with `runFrom` and `storeRun`. `nearestRun` and `heldRun` spell out the same ten
// columns with a table prefix and append the profile as column 10, so they have to change along
// with this list.
const char kRunColumns[] =
    "run_id, object_id, level, rating, score, time_ms, version, world, created_ms, verdict";

// NULL and a column beyond the row both read as empty text; a caller that must tell NULL from
// empty has to look at the row itself.
std::string text(const SqlRow& row, size_t column) {
    return column < row.size() && row[column] ? *row[column] : std::string();
}

// NULL, a missing column and text that does not start with a number all read as 0.
int64_t number(const SqlRow& row, size_t column) {
    return column < row.size() && row[column] ? std::strtoll(row[column]->c_str(), nullptr, 10) : 0;
}

// Sends a query ahead: its answer lands in `out` by the next flush (at once where nothing is sent ahead), so
// the caller flushes before `out` goes out of scope, whatever happened.
bool fetch(SqlConnection& db, const std::string& sql, const std::vector<SqlValue>& params, SqlResult& out) {
    // A statement that fails never reaches this check, so `out` keeps ok == false; that is why
    // callers test the `ok` of every result after the flush.
    return db.defer(sql, params, [&out](SqlResult& result) {
        out = std::move(result);
        return true;
    });
}

// The first column of the first row, when the query found one; false when it failed.
bool firstText(const SqlResult& result, std::optional<std::string>& out) {
    // Cleared first, so that a failed query or an empty answer does not leave the caller with an
    // earlier value. A row whose column is NULL still counts as found and gives empty text.
    out.reset();
    if (result.ok && !result.rows.empty()) out = text(result.rows[0], 0);
    return result.ok;
}

// Expects the columns in the order of kAccountColumns.
AccountRecord accountFrom(const SqlRow& row) {
    AccountRecord account;
    account.objectId = text(row, 0);
    account.uidHash = text(row, 1);
    account.tokenHash = text(row, 2);
    account.createdMs = number(row, 3);
    account.name = text(row, 4);
    account.rating = static_cast<int32_t>(number(row, 5));
    account.revision = number(row, 6);
    account.updated = text(row, 7);
    account.profile = text(row, 8);
    account.tokenGeneration = number(row, 9);
    return account;
}

// Expects the order of kRunColumns and ignores whatever follows column 9, which lets joined
// queries append columns of their own.
RunRecord runFrom(const SqlRow& row) {
    RunRecord run;
    run.runId = text(row, 0);
    run.objectId = text(row, 1);
    run.level = static_cast<int32_t>(number(row, 2));
    run.rating = static_cast<int32_t>(number(row, 3));
    run.score = static_cast<int32_t>(number(row, 4));
    run.timeMs = static_cast<int32_t>(number(row, 5));
    run.version = static_cast<int32_t>(number(row, 6));
    run.world = text(row, 7);
    run.createdMs = number(row, 8);
    // A run not checked yet has NULL here and becomes an empty verdict; `storeRun` turns empty
    // back into NULL.
    run.verdict = text(row, 9);
    return run;
}

}  // namespace

Store::Store(SqlConnection& connection) : _db(connection) {
    std::random_device seed;
    // Two draws make one 64-bit seed, the one in the upper half and the other in the lower.
    _stamps.seed((uint64_t(seed()) << 32) ^ seed());
    // A stripe from 0 to 15, kept for the life of this Store. Server processes with different
    // stripes write different rows of a level and so do not wait for each other's row locks; two
    // that share a stripe stay correct and merely take turns.
    _stripe = int64_t(_stamps() % kBoardStripes);
}

// Stamps are random rather than counted, so they can be compared for equality but say nothing
// about which is newer.
int64_t Store::nextStamp() {
    // Positive and within both databases' BIGINT.
    return int64_t(_stamps() >> 2) + 1;
}

// Joins all stripes of a level into one text: stripe 3 with stamp 17 and stripe 9 with stamp 250
// give "3:17;9:250;". The fixed order by stripe keeps the text the same as long as no stripe was
// touched, so a differing text tells a caller that the board may have changed. A level nobody
// touched yet gives empty text and true.
bool Store::boardStamp(int32_t level, std::string& out) {
    SqlResult result =
        _db.execute("SELECT stripe, stamp FROM board_stamps WHERE level = ? ORDER BY stripe", {int64_t(level)});
    out.clear();
    if (!result.ok) return false;
    for (const SqlRow& row : result.rows) out += text(row, 0) + ":" + text(row, 1) + ";";
    return true;
}

// Belongs in the same transaction as the change it announces, so that readers see the new stamp
// and the new rows together.
bool Store::touchBoard(int32_t level) {
    return _db.defer(std::string("INSERT INTO board_stamps (level, stripe, stamp) VALUES (?, ?, ?)") + kTouchBoards,
                     {int64_t(level), _stripe, nextStamp()});
}

// Renews the stamp of each level on which the player has a best time, in one statement. The levels
// share one new stamp, which does no harm because stamps are compared per level. The SELECT has to
// keep its WHERE clause: without one SQLite would read the ON of the following ON CONFLICT as a
// join condition.
bool Store::touchBoardsOf(const std::string& objectId) {
    return _db.defer(std::string("INSERT INTO board_stamps (level, stripe, stamp) SELECT level, ?, ? FROM best_times"
                                 " WHERE object_id = ?") +
                         kTouchBoards,
                     {_stripe, nextStamp(), objectId});
}

// Takes the level from the run's row, so it has to run while that row is in "runs"; an unknown run
// id touches nothing and still counts as success.
bool Store::touchBoardOfRun(const std::string& runId) {
    return _db.defer(std::string("INSERT INTO board_stamps (level, stripe, stamp) SELECT level, ?, ? FROM runs"
                                 " WHERE run_id = ?") +
                         kTouchBoards,
                     {_stripe, nextStamp(), runId});
}

// Brings a new or older database to the current schema and can run at each start, since its steps
// leave alone what is already done. Everything happens in one transaction, and both databases roll
// back schema changes too, so a failure at any step leaves the database as it was. The tables come
// first because the later steps alter or read them.
bool Store::migrate(std::string& error) {
    // On SQLite this takes the write lock, so there too processes starting together migrate one
    // after another.
    if (!_db.begin()) {
        error = "cannot start the schema transaction";
        return false;
    }
    // Server processes starting together on one PostgreSQL database create the schema one at a time.
    if (std::string(_db.dialect()) == "postgresql" && !_db.execute("SELECT pg_advisory_xact_lock(7262)").ok) {
        // The lock belongs to the transaction: the rollback here, or the commit at the end, gives
        // it back without a separate unlock.
        error = "cannot lock the schema";
        _db.rollback();
        return false;
    }
    // IF NOT EXISTS skips a table that is already there, whatever its columns. A column added to a
    // CREATE TABLE above therefore does not reach existing databases; it needs a step of its own,
    // like the two below.
    for (const char* statement : kSchema) {
        SqlResult result = _db.execute(statement);
        if (!result.ok) {
            error = result.error;
            _db.rollback();
            return false;
        }
    }
    if (!addVerdictColumn()) {
        error = "cannot add the runs' verdict";
        _db.rollback();
        return false;
    }
    if (!addTokenGenerationColumn()) {
        error = "cannot add the accounts' token generation";
        _db.rollback();
        return false;
    }
    // Needs both name tables, and fills one from the other.
    if (!keyClaimedNames()) {
        error = "cannot key the claimed names";
        _db.rollback();
        return false;
    }
    if (!storeRunsUncompressed()) {
        error = "cannot set the runs' storage";
        _db.rollback();
        return false;
    }
    // No rollback here, because a commit that fails has already rolled back.
    if (!_db.commit()) {
        error = "cannot commit the schema";
        return false;
    }
    return true;
}

// The CREATE TABLE of "runs" does not have this column, so new databases get it here as well as
// old ones.
bool Store::addVerdictColumn() {
    // Runs of older servers have none (NULL: not checked yet).
    if (std::string(_db.dialect()) == "postgresql")
        return _db.execute("ALTER TABLE runs ADD COLUMN IF NOT EXISTS verdict TEXT").ok;
    // SQLite has no IF NOT EXISTS for adding a column, and adding one twice is an error, so the
    // table's column list is asked first.
    SqlResult columns = _db.execute("SELECT name FROM pragma_table_info('runs') WHERE name = 'verdict'");
    if (!columns.ok) return false;
    return !columns.rows.empty() || _db.execute("ALTER TABLE runs ADD COLUMN verdict TEXT").ok;
}

bool Store::storeRunsUncompressed() {
    // A player's run is deflated and Base64 already (RunText::pack): PostgreSQL's compression of the text
    // (its default, EXTENDED) finds nothing to take and costs time on every run stored. EXTERNAL keeps it
    // out of line as it is. Only rows stored from now on change; older ones stay compressed and read the
    // same. Looked at first, so that a start on a migrated database takes no lock on the tables.
    if (std::string(_db.dialect()) != "postgresql") return true;
    for (const char* table : {"runs", "refused_runs"}) {
        SqlResult storage =
            _db.execute("SELECT attstorage FROM pg_attribute WHERE attrelid = to_regclass(?) AND attname = 'world'",
                        {std::string(table)});
        // `to_regclass` gives NULL for an unknown table, which matches no row; the migration then
        // fails instead of leaving the storage unset unnoticed.
        if (!storage.ok || storage.rows.size() != 1) return false;
        // "e" is PostgreSQL's code for EXTERNAL: this table is done.
        if (text(storage.rows[0], 0) == "e") continue;
        // Table names cannot be sent as parameters; these come from the two literals of the loop.
        if (!_db.execute(std::string("ALTER TABLE ") + table + " ALTER COLUMN world SET STORAGE EXTERNAL").ok)
            return false;
    }
    return true;
}

bool Store::addTokenGenerationColumn() {
    // New databases have the column from CREATE TABLE already. The default is required: rows that
    // exist need a value for a NOT NULL column, and 0 puts older accounts on the same generation
    // as the table's own default.
    const char add[] = "ALTER TABLE accounts ADD COLUMN token_generation BIGINT NOT NULL DEFAULT 0";
    if (std::string(_db.dialect()) == "postgresql")
        return _db.execute("ALTER TABLE accounts ADD COLUMN IF NOT EXISTS token_generation BIGINT NOT NULL DEFAULT 0")
            .ok;
    SqlResult columns =
        _db.execute("SELECT name FROM pragma_table_info('accounts') WHERE name = 'token_generation'");
    if (!columns.ok) return false;
    return !columns.rows.empty() || _db.execute(add).ok;
}

// A plain insert without a conflict clause: an object id or uid hash already in use makes the
// statement fail. In a pipelined transaction that is noticed only when the answer arrives, and the
// transaction is then good only for a rollback.
bool Store::createAccount(const AccountRecord& a) {
    return _db.defer(
        std::string("INSERT INTO accounts (") + kAccountColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {a.objectId, a.uidHash, a.tokenHash, a.createdMs, a.name, int64_t(a.rating), a.revision, a.updated,
         a.profile, a.tokenGeneration});
}

// The hash is unique, so there is at most one row. True with `out` empty means there is no such
// account; false means that the database failed and nothing is known.
bool Store::findAccountByUidHash(const std::string& uidHash, std::optional<AccountRecord>& out) {
    SqlResult result = _db.execute(
        std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE uid_hash = ?", {uidHash});
    out.reset();
    if (result.ok && !result.rows.empty()) out = accountFrom(result.rows[0]);
    return result.ok;
}

// Same contract as the lookup by hash: only a true return makes an empty `out` mean "no such
// account".
bool Store::findAccount(const std::string& objectId, std::optional<AccountRecord>& out) {
    SqlResult result = _db.execute(
        std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE object_id = ?", {objectId});
    out.reset();
    if (result.ok && !result.rows.empty()) out = accountFrom(result.rows[0]);
    return result.ok;
}

// Guards the writes that follow in the same transaction against an account that changed since the
// caller read it. If the caller read revision 41 and another request has saved 42 meanwhile, the
// query finds no row, the check fails and with it the transaction. In a pipelined transaction
// `live` says no more than "sent", so the verdict has to be awaited through the flush or commit.
bool Store::expectAccount(const std::string& objectId, int64_t tokenGeneration, int64_t revision, bool& live) {
    // The check runs when the answer comes, maybe after this returns: it keeps nothing of ours.
    live = _db.defer("SELECT 1 FROM accounts WHERE object_id = ? AND token_generation = ? AND revision = ?",
                     {objectId, tokenGeneration, revision},
                     [](SqlResult& result) { return !result.rows.empty(); });
    return live;
}

// Answers what a login has to know with one query, without loading the profile text. `objectId`,
// `tokenGeneration` and `banned` are written only when an account was found, so look at `found`
// before using them.
bool Store::findLogin(const std::string& uidHash, bool& found, std::string& objectId, int64_t& tokenGeneration,
                      bool& banned) {
    SqlResult result = _db.execute(
        "SELECT a.object_id, a.token_generation, EXISTS (SELECT 1 FROM bans x WHERE x.object_id = a.object_id)"
        " FROM accounts a WHERE a.uid_hash = ?",
        {uidHash});
    found = result.ok && !result.rows.empty();
    if (found) {
        objectId = text(result.rows[0], 0);
        tokenGeneration = number(result.rows[0], 1);
        // SQLite answers 1, PostgreSQL "t".
        const std::string flag = text(result.rows[0], 2);
        banned = flag == "1" || flag == "t" || flag == "true";
    }
    return result.ok;
}

// The generation is raised inside the statement, so two changes at once still count as two. An
// `expectAccount` with the earlier generation fails from then on. An unknown account changes no
// row and is not reported.
bool Store::setTokenHash(const std::string& objectId, const std::string& tokenHash) {
    return _db.defer("UPDATE accounts SET token_hash = ?, token_generation = token_generation + 1 WHERE object_id = ?",
                     {tokenHash, objectId});
}

// Writes the fields a save may change and leaves the token and the uid hash alone. The check
// demands exactly one row, so saving to a missing account fails. The WHERE clause does not compare
// revisions; noticing a newer one is the work of `expectAccount` in the same transaction.
// `shownChanged` is the caller's word that something the boards display is different: they join
// the profile from this table, and without the touch their stamps would still vouch for the old
// one.
bool Store::saveProfile(const AccountRecord& a, bool shownChanged) {
    return _db.defer(
               "UPDATE accounts SET name = ?, rating = ?, revision = ?, updated = ?, profile = ? WHERE object_id = "
               "?",
               {a.name, int64_t(a.rating), a.revision, a.updated, a.profile, a.objectId},
               [](SqlResult& result) { return result.affected == 1; }) &&
           (!shownChanged || touchBoardsOf(a.objectId));
}

bool Store::loadEarnings(const std::string& objectId, Earnings& out) {
    SqlResult result = _db.execute("SELECT earned FROM earnings WHERE object_id = ?", {objectId});
    // Always overwritten: no row gives default Earnings with true, a failed query gives the same
    // with false. Saving back after a false would replace the stored earnings with that default.
    out = result.ok && !result.rows.empty() ? Earnings::fromText(text(result.rows[0], 0)) : Earnings{};
    return result.ok;
}

// Replaces the whole stored text, so the caller passes the complete earnings, not just what was
// added.
bool Store::saveEarnings(const std::string& objectId, const Earnings& earned) {
    return _db.defer("INSERT INTO earnings (object_id, earned) VALUES (?, ?)"
                     " ON CONFLICT (object_id) DO UPDATE SET earned = excluded.earned",
                     {objectId, earned.toText()});
}

bool Store::clearEarnings(const std::string& objectId) {
    return _db.defer("DELETE FROM earnings WHERE object_id = ?", {objectId});
}

bool Store::keyClaimedNames() {
    // One key is proof enough that the table was filled: the filling runs inside the transaction
    // of `migrate`, so it is never left half done. A database without any names looks again at
    // each start and finds nothing to copy.
    SqlResult keyed = _db.execute("SELECT name_key FROM name_keys LIMIT 1");
    if (!keyed.ok) return false;
    if (!keyed.rows.empty()) return true;
    // A database of an older server: the names it claimed get their keys, the oldest account first where
    // two look alike (the younger keeps its name but holds no key, so a later rename must pass).
    SqlResult claimed = _db.execute(
        "SELECT a.object_id, a.name FROM accounts a JOIN names n ON n.object_id = a.object_id AND n.name = a.name"
        " ORDER BY a.created_ms, a.object_id");
    if (!claimed.ok) return false;
    for (const SqlRow& row : claimed.rows) {
        const std::string name = NameRules::normalise(text(row, 1));
        // A name of which nothing is left after normalising has nothing to be unique by, so it
        // gets no key.
        if (name.empty()) continue;
        // One name can have several keys. Where an older account already holds one of them the
        // insert does nothing, and the rest are still tried.
        for (const std::string& key : NameRules::keys(name))
            if (!_db.execute("INSERT INTO name_keys (name_key, object_id) VALUES (?, ?) ON CONFLICT (name_key) DO NOTHING",
                             {key, text(row, 0)})
                     .ok)
                return false;
    }
    return true;
}

// Claims a name by claiming all of its keys. The return value only tells whether the database
// worked; whether the name is free comes back in `taken`. Suppose player P asks for keys k1 and k2
// and Q holds k2: k1 is inserted for P, k2 is not, the owners read back are P and Q, `taken`
// becomes true and k1 is deleted again.
bool Store::claimName(const std::string& objectId, const std::vector<std::string>& keys, bool& taken) {
    // A name without keys cannot be told apart from others, so it counts as taken.
    taken = keys.empty();
    if (keys.empty()) return true;
    // Every key is inserted where it is free, then the owners of all of them are read in one query (in a
    // pipelined batch the inserts go out with it: one round trip for the whole claim).
    std::vector<char> inserted(keys.size(), 0);
    std::string owners = "SELECT name_key, object_id FROM name_keys WHERE name_key IN (";
    std::vector<SqlValue> params;
    for (size_t i = 0; i < keys.size(); ++i) {
        const bool sent =
            _db.defer("INSERT INTO name_keys (name_key, object_id) VALUES (?, ?) ON CONFLICT (name_key) DO NOTHING",
                      {keys[i], objectId}, [&inserted, i](SqlResult& result) {
                          // Remembers which keys this call added, as opposed to those the player
                          // held before; when the insert ran into an existing key the count is 0.
                          inserted[i] = result.affected == 1;
                          return true;
                      });
        if (!sent) return false;
        owners += i == 0 ? "?" : ", ?";
        params.emplace_back(keys[i]);
    }
    // Waits for its own answer and thereby for those of the inserts sent before it, so `inserted`
    // is complete from here on.
    SqlResult held = _db.execute(owners + ")", params);
    if (!held.ok) return false;
    // Ownership decides, not `inserted`: a key the player already holds was not inserted now but
    // is still theirs, as when a new name shares a key with the old one.
    for (const std::string& key : keys) {
        auto row = std::find_if(held.rows.begin(), held.rows.end(),
                                [&key](const SqlRow& r) { return text(r, 0) == key; });
        if (row == held.rows.end() || text(*row, 1) != objectId) taken = true;
    }
    // A name taken by one key claims none of the others.
    if (taken)
        for (size_t i = 0; i < keys.size(); ++i)
            if (inserted[i] &&
                !_db.defer("DELETE FROM name_keys WHERE name_key = ? AND object_id = ?", {keys[i], objectId}))
                return false;
    return true;
}

// Frees the keys a player no longer uses. With the keys of a new name in `keep`, those of the
// former name become available to others; with an empty `keep` all of the player's keys go.
bool Store::releaseNamesExcept(const std::string& objectId, const std::vector<std::string>& keep) {
    SqlResult held = _db.execute("SELECT name_key FROM name_keys WHERE object_id = ?", {objectId});
    if (!held.ok) return false;
    for (const SqlRow& row : held.rows) {
        const std::string key = text(row, 0);
        // A key shared by the old and the new name stays in place, so there is no moment at which
        // another player could claim it.
        if (std::find(keep.begin(), keep.end(), key) != keep.end()) continue;
        if (!_db.defer("DELETE FROM name_keys WHERE name_key = ?", {key})) return false;
    }
    return true;
}

// Keeps one run per player and level: a newer run takes the place of the older one even when it is
// slower. The best time lives in a table of its own and survives that replacement.
bool Store::storeRun(const RunRecord& r) {
    // A default SqlValue is NULL. An unchecked run has to be stored that way, because
    // `uncheckedRuns` looks for NULL and would pass over empty text.
    const SqlValue verdict = r.verdict.empty() ? SqlValue() : SqlValue(r.verdict);
    const bool stored =
        _db.defer(std::string("INSERT INTO runs (") + kRunColumns +
                        ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                        " ON CONFLICT (object_id, level) DO UPDATE SET run_id = excluded.run_id, rating = "
                        "excluded.rating,"
                        " score = excluded.score, time_ms = excluded.time_ms, version = excluded.version,"
                        " world = excluded.world, created_ms = excluded.created_ms, verdict = excluded.verdict",
                    {r.runId, r.objectId, int64_t(r.level), int64_t(r.rating), int64_t(r.score),
                     int64_t(r.timeMs), int64_t(r.version), r.world, r.createdMs, verdict});
    if (!stored) return false;
    // A run with fewer than three points, or whose verdict is not kRunStands, never becomes a best
    // time. For the others the time has to be strictly better: against a stored 61000 ms, 60990
    // replaces it, while another 61000 changes nothing and the earlier achievement keeps its
    // place.
    if (r.score < 3 || r.verdict != kRunStands) return true;
    // A finished race that stands moves its level board's stamp (also when it is not the player's best: the
    // write is sent ahead without waiting to learn whether it changed the row).
    const bool best = _db.defer(
            "INSERT INTO best_times (object_id, level, time_ms, rating, run_id, achieved_ms) VALUES (?, ?, "
            "?, ?, ?, ?)"
            " ON CONFLICT (object_id, level) DO UPDATE SET time_ms = excluded.time_ms, rating = "
            "excluded.rating,"
            " run_id = excluded.run_id, achieved_ms = excluded.achieved_ms"
            " WHERE excluded.time_ms < best_times.time_ms",
            {r.objectId, int64_t(r.level), int64_t(r.timeMs), int64_t(r.rating), r.runId, r.createdMs});
    // The touch is sent after the best time and only if that was accepted for sending.
    return best && touchBoard(r.level);
}

// The table has no reference to accounts or runs, so the entry stands on its own. The run id is
// the key, and a second refusal of the same run fails.
bool Store::storeRefusedRun(const RunRecord& r, const std::string& reason) {
    return _db.defer("INSERT INTO refused_runs (run_id, object_id, level, score, time_ms, reason, world, created_ms)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                     {r.runId, r.objectId, int64_t(r.level), int64_t(r.score), int64_t(r.timeMs), reason, r.world,
                      r.createdMs});
}

// Hands out the runs waiting for a check, the longest waiting first, with the run id settling
// equal times.
bool Store::uncheckedRuns(int limit, std::vector<RunRecord>& out) {
    // On PostgreSQL several processes may check runs at once. The rows read are locked and rows
    // locked by others are skipped, so each process gets different ones. The locks last until the
    // transaction ends, so the call belongs in the transaction that also stores the verdicts.
    const bool shared = std::string(_db.dialect()) == "postgresql";
    SqlResult result = _db.execute(std::string("SELECT ") + kRunColumns +
                                       " FROM runs WHERE verdict IS NULL ORDER BY created_ms, run_id LIMIT ?" +
                                       (shared ? " FOR UPDATE SKIP LOCKED" : ""),
                                   {int64_t(limit)});
    out.clear();
    if (!result.ok) return false;
    for (const SqlRow& row : result.rows) out.push_back(runFrom(row));
    return true;
}

// Stores the result of a check. A verdict other than kRunStands also removes the best time that
// rests on this very run, found by its run id, and touches the board so that the row does not
// linger in anything kept by stamp.
bool Store::setVerdict(const std::string& runId, const std::string& verdict) {
    if (!_db.defer("UPDATE runs SET verdict = ? WHERE run_id = ?", {verdict, runId})) return false;
    return verdict == kRunStands ||
           (_db.defer("DELETE FROM best_times WHERE run_id = ?", {runId}) && touchBoardOfRun(runId));
}

// A player has one ticket per level; a new one overwrites the last, so only the latest opponent
// counts.
bool Store::issueTicket(const std::string& objectId, int32_t level, const MatchTicket& t) {
    return _db.defer("INSERT INTO match_tickets (object_id, level, opponent_run, opponent_score, opponent_time_ms,"
                 " issued_ms) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (object_id, level) DO UPDATE SET"
                 " opponent_run = excluded.opponent_run, opponent_score = excluded.opponent_score,"
                 " opponent_time_ms = excluded.opponent_time_ms, issued_ms = excluded.issued_ms",
                 {objectId, int64_t(level), t.opponentRun, int64_t(t.opponentScore), int64_t(t.opponentTimeMs),
                  t.issuedMs});
}

// Reads and removes the ticket in a single statement. Of two requests for the same ticket only one
// gets the row; the other finds nothing, which is true with `out` empty.
bool Store::takeTicket(const std::string& objectId, int32_t level, std::optional<MatchTicket>& out) {
    SqlResult found = _db.execute(
        "DELETE FROM match_tickets WHERE object_id = ? AND level = ?"
        " RETURNING opponent_run, opponent_score, opponent_time_ms, issued_ms",
        {objectId, int64_t(level)});
    // Cleared before any return, so the caller never sees an earlier ticket.
    out.reset();
    if (!found.ok) return false;
    if (found.rows.empty()) return true;
    MatchTicket ticket;
    ticket.opponentRun = text(found.rows[0], 0);
    ticket.opponentScore = static_cast<int32_t>(number(found.rows[0], 1));
    ticket.opponentTimeMs = static_cast<int32_t>(number(found.rows[0], 2));
    ticket.issuedMs = number(found.rows[0], 3);
    out = ticket;
    return true;
}

// Looks the run up whatever its verdict, and also when it is hidden or its player banned;
// `nearestRun` and `heldRun` are the ones that filter.
bool Store::findRun(const std::string& runId, std::optional<RunRecord>& out) {
    SqlResult result =
        _db.execute(std::string("SELECT ") + kRunColumns + " FROM runs WHERE run_id = ?", {runId});
    out.reset();
    if (result.ok && !result.rows.empty()) out = runFrom(result.rows[0]);
    return result.ok;
}

// Picks the opponent closest in rating among the checked, visible runs of other players. For
// rating 1200 with runs at 1180 and 1230 the distances are 20 and 30, so 1180 is chosen. True with
// `run` empty means that the level has no suitable run, and `profile` is then left as it was.
bool Store::nearestRun(int32_t level, const std::string& excludeObjectId, int32_t rating,
                       std::optional<RunRecord>& run, std::string& profile, bool withWorld) {
    // The nearest run above and the nearest below, each found by a walk of the (level, rating) index
    // instead of sorting every run of the level by distance, both asked at once; only the text of the
    // chosen one is wanted (and read only when asked for).
    const std::string nearest =
        "SELECT run_id FROM runs WHERE level = ? AND object_id <> ? AND verdict = 'ok' AND" +
        shown("runs.object_id", "runs.run_id");
    // The text ends inside an open parenthesis that each of the two queries below closes after its
    // LIMIT. When the world is not wanted, an empty literal holds its place, so the columns after
    // it keep the positions `runFrom` expects.
    const std::string candidate =
        std::string("SELECT r.run_id, r.object_id, r.level, r.rating, r.score, r.time_ms, r.version, ") +
        (withWorld ? "r.world" : "''") +
        ", r.created_ms, r.verdict, a.profile FROM runs r JOIN accounts a ON a.object_id = r.object_id"
        " WHERE r.run_id = (" + nearest;
    // Declared ahead of the queries because their answers are written here during the flush.
    SqlResult above, below;
    run.reset();
    const bool asked = fetch(_db, candidate + " AND rating >= ? ORDER BY rating ASC LIMIT 1)",
                             {int64_t(level), excludeObjectId, int64_t(rating)}, above) &&
                       fetch(_db, candidate + " AND rating < ? ORDER BY rating DESC LIMIT 1)",
                             {int64_t(level), excludeObjectId, int64_t(rating)}, below);
    // Always: the answers land in the locals above.
    const bool answered = _db.flush();
    if (!asked || !answered || !above.ok || !below.ok) return false;
    // The upper query includes the same rating (>=), so an exact match comes from this side with
    // distance 0.
    const SqlRow* best = above.rows.empty() ? nullptr : &above.rows[0];
    if (!below.rows.empty()) {
        // With no run above, the distance is the largest possible and any run below wins.
        const int64_t upDistance = best ? number(*best, 3) - rating : INT64_MAX;
        const int64_t downDistance = rating - number(below.rows[0], 3);
        // Strictly smaller, so between two equally far the higher rated run is taken: 1180 and
        // 1220 around 1200 give 1220.
        if (downDistance < upDistance) best = &below.rows[0];
    }
    if (!best) return true;
    run = runFrom(*best);
    profile = text(*best, 10);
    return true;
}

// The player's own stored run of the level, under the same conditions as in `nearestRun`: it has
// to be checked and visible. "runs" holds one row per player and level, so there is at most one
// answer; otherwise `run` and `profile` come back empty.
bool Store::heldRun(int32_t level, const std::string& objectId, std::optional<RunRecord>& run,
                    std::string& profile) {
    SqlResult found = _db.execute(
        "SELECT r.run_id, r.object_id, r.level, r.rating, r.score, r.time_ms, r.version, r.world, r.created_ms,"
        " r.verdict, a.profile FROM runs r JOIN accounts a ON a.object_id = r.object_id"
        " WHERE r.object_id = ? AND r.level = ? AND r.verdict = 'ok' AND" + shown("r.object_id", "r.run_id"),
        {objectId, int64_t(level)});
    run.reset();
    profile.clear();
    if (!found.ok) return false;
    if (!found.rows.empty()) {
        run = runFrom(found.rows[0]);
        profile = text(found.rows[0], 10);
    }
    return true;
}

// Fetches the long text alone, for a run that `nearestRun` returned without it.
bool Store::runWorld(const std::string& runId, std::optional<std::string>& out) {
    return firstText(_db.execute("SELECT world FROM runs WHERE run_id = ?", {runId}), out);
}

// Keyed by level and run id: planting the same run again refreshes its name, rating and text
// instead of adding a second copy.
bool Store::putSeed(const SeedRecord& s) {
    return _db.defer(
            "INSERT INTO level_seeds (level, run_id, name, rating, score, time_ms, world)"
            " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (level, run_id) DO UPDATE SET name = excluded.name,"
            " rating = excluded.rating, score = excluded.score, time_ms = excluded.time_ms,"
            " world = excluded.world",
            {int64_t(s.level), s.runId, s.name, int64_t(s.rating), int64_t(s.score), int64_t(s.timeMs),
             s.world});
}

// Needed when a level gets a different set of seeds, as `putSeed` overwrites only those with the
// same run id and leaves the others in place.
bool Store::removeSeeds(int32_t level) {
    return _db.defer("DELETE FROM level_seeds WHERE level = ?", {int64_t(level)});
}

namespace {
// The column order is that of the SELECT lists in `findSeeds` and `findSeed`.
SeedRecord seedFrom(const SqlRow& row) {
    SeedRecord seed;
    seed.level = static_cast<int32_t>(number(row, 0));
    seed.runId = text(row, 1);
    seed.name = text(row, 2);
    seed.rating = static_cast<int32_t>(number(row, 3));
    seed.score = static_cast<int32_t>(number(row, 4));
    seed.timeMs = static_cast<int32_t>(number(row, 5));
    seed.world = text(row, 6);
    return seed;
}
}  // namespace

// A level without seeds gives an empty list and true.
bool Store::findSeeds(int32_t level, std::vector<SeedRecord>& out) {
    SqlResult result = _db.execute(
        "SELECT level, run_id, name, rating, score, time_ms, world FROM level_seeds WHERE level = ?"
        " ORDER BY rating, run_id",
        {int64_t(level)});
    out.clear();
    if (result.ok) {
        for (const SqlRow& row : result.rows) out.push_back(seedFrom(row));
    }
    return result.ok;
}

// With seeds a and b at rating 900 and c at 1500, a player rated 1200 is 300 away from both
// ratings, so the lower one, 900, is taken. After a comes b; after b no run id at that rating is
// greater, so the order starts again at a.
bool Store::findSeed(int32_t level, int32_t rating, std::optional<SeedRecord>& out, bool withWorld,
                     const std::string& after) {
    // Closest in rating; between two as close, the lower one (a new player meets the gentler run). Of the
    // seeds at that rating, the next after `after` in run id order, round the end to the first.
    SqlResult result = _db.execute(
        std::string("SELECT level, run_id, name, rating, score, time_ms, ") + (withWorld ? "world" : "''") +
            " FROM level_seeds WHERE level = ? AND rating = (SELECT rating FROM level_seeds WHERE level = ?"
            " ORDER BY ABS(rating - ?), rating LIMIT 1)"
            " ORDER BY CASE WHEN run_id > ? THEN 0 ELSE 1 END, run_id LIMIT 1",
        {int64_t(level), int64_t(level), int64_t(rating), after});
    out.reset();
    if (result.ok && !result.rows.empty()) out = seedFrom(result.rows[0]);
    return result.ok;
}

// Reads which seed the player met last on the level, the value `findSeed` takes as `after`. No
// entry gives an empty run id and true.
bool Store::lastSeed(const std::string& objectId, int32_t level, std::string& runId) {
    std::optional<std::string> found;
    const bool ok = firstText(
        _db.execute("SELECT run_id FROM seed_turns WHERE object_id = ? AND level = ?", {objectId, int64_t(level)}),
        found);
    runId = found ? *found : std::string();
    return ok;
}

// Remembers the seed just handed out; without it `findSeed` would be given the same `after` each
// time and return the same seed. Runs at once, so the result is final and not merely "sent".
bool Store::setLastSeed(const std::string& objectId, int32_t level, const std::string& runId) {
    return _db
        .execute("INSERT INTO seed_turns (object_id, level, run_id) VALUES (?, ?, ?)"
                 " ON CONFLICT (object_id, level) DO UPDATE SET run_id = excluded.run_id",
                 {objectId, int64_t(level), runId})
        .ok;
}

// Needs the level as well as the run id, since only the two together identify a seed. It supplies
// the text that `findSeed` leaves out when called without the world.
bool Store::seedWorld(int32_t level, const std::string& runId, std::optional<std::string>& out) {
    return firstText(
        _db.execute("SELECT world FROM level_seeds WHERE level = ? AND run_id = ?", {int64_t(level), runId}), out);
}

namespace {
// The asker's row of a level board with the number of rows ahead of it.
std::string ownRowQuery() {
    // The rows ahead are counted by the same three steps as the ORDER BY in `levelBoard`: time,
    // then when it was achieved, then object id; the two must change together or the place would
    // disagree with the list. For a time of 61000 achieved at 500, rivals with 60000, with 61000
    // at 400 and with 61000 at 600 put two rows ahead. The parameters are the object id first,
    // then the level.
    return "SELECT b.object_id, a.profile, b.time_ms, b.rating, b.run_id, (SELECT COUNT(*) FROM best_times o"
           " WHERE o.level = b.level AND" + shown("o.object_id", "o.run_id") +
           " AND (o.time_ms < b.time_ms OR (o.time_ms = b.time_ms AND (o.achieved_ms < b.achieved_ms OR"
           " (o.achieved_ms = b.achieved_ms AND o.object_id < b.object_id))))) FROM best_times b"
           " JOIN accounts a ON a.object_id = b.object_id WHERE b.object_id = ? AND b.level = ? AND" +
           shown("b.object_id", "b.run_id");
}
}  // namespace

// Reads the top `limit` rows, the size of the board and the asker's own row. An empty `objectId`
// means nobody is asking and skips the third query.
bool Store::levelBoard(int32_t level, const std::string& objectId, int limit, Board& out) {
    out = Board{};
    // The top rows, their number and the asker's own row with its place, asked at once.
    SqlResult top, total, mine;
    const bool asked =
        fetch(_db,
              "SELECT b.object_id, a.profile, b.time_ms, b.rating, b.run_id FROM best_times b JOIN accounts a"
              " ON a.object_id = b.object_id WHERE b.level = ? AND" + shown("b.object_id", "b.run_id") +
                  " ORDER BY b.time_ms, b.achieved_ms, b.object_id LIMIT ?",
              {int64_t(level), int64_t(limit)}, top) &&
        fetch(_db, "SELECT COUNT(*) FROM best_times b WHERE b.level = ? AND" + shown("b.object_id", "b.run_id"),
              {int64_t(level)}, total) &&
        (objectId.empty() ||
         fetch(_db, ownRowQuery(), {objectId, int64_t(level)}, mine));
    // Always: the answers land in the locals above.
    const bool answered = _db.flush();
    if (!asked || !answered || !top.ok || !total.ok || (!objectId.empty() && !mine.ok)) return false;
    // Counts all visible rows of the level, not just those returned.
    out.total = total.scalar();
    int32_t place = 0;
    for (const SqlRow& row : top.rows) {
        // Places start at 1 and simply count the rows, because the query has already sorted them.
        BoardEntry entry{text(row, 0), text(row, 1), int32_t(number(row, 2)), int32_t(number(row, 3)),
                         text(row, 4), ++place};
        // Copied before the next line moves the entry away.
        if (entry.objectId == objectId) out.own = entry;
        out.rows.push_back(std::move(entry));
    }
    // Done if the asker is among the top rows or has no visible best time on this level.
    if (out.own || mine.rows.empty()) return true;
    const SqlRow& row = mine.rows[0];
    // Two rows ahead means place 3.
    out.own = BoardEntry{text(row, 0), text(row, 1), int32_t(number(row, 2)), int32_t(number(row, 3)),
                         text(row, 4), int32_t(number(row, 5) + 1)};
    return true;
}

// Finds the asker's row for a caller that already has the top rows, and asks the database only
// when the asker is not among them. `top` has to come from this same level, since its entries are
// taken over with the place they carry.
bool Store::levelOwnRow(int32_t level, const std::string& objectId, const std::vector<BoardEntry>& top,
                        std::optional<BoardEntry>& own) {
    own.reset();
    for (const BoardEntry& entry : top)
        if (entry.objectId == objectId) own = entry;
    if (own || objectId.empty()) return true;
    SqlResult mine = _db.execute(ownRowQuery(), {objectId, int64_t(level)});
    if (!mine.ok) return false;
    // No visible best time on this level: that is an answer, not a failure, and `own` stays empty.
    if (mine.rows.empty()) return true;
    const SqlRow& row = mine.rows[0];
    own = BoardEntry{text(row, 0), text(row, 1), int32_t(number(row, 2)), int32_t(number(row, 3)),
                     text(row, 4), int32_t(number(row, 5) + 1)};
    return true;
}

// Works like `levelBoard`, but over accounts: the higher rating comes first, and among equals the
// account created earlier. The comparison inside the third query repeats that order and has to
// stay in step with it. There is no run behind a row, so only bans are filtered.
bool Store::ratingBoard(const std::string& objectId, int limit, Board& out) {
    out = Board{};
    // The top rows, their number and the asker's own row with its place, asked at once.
    SqlResult top, total, mine;
    const bool asked =
        fetch(_db,
              "SELECT object_id, profile, rating FROM accounts WHERE" + shown("accounts.object_id", nullptr) +
                  " ORDER BY rating DESC, created_ms, object_id LIMIT ?",
              {int64_t(limit)}, top) &&
        fetch(_db, "SELECT COUNT(*) FROM accounts WHERE" + shown("accounts.object_id", nullptr), {}, total) &&
        (objectId.empty() ||
         fetch(_db,
               "SELECT m.object_id, m.profile, m.rating, (SELECT COUNT(*) FROM accounts o WHERE" +
                   shown("o.object_id", nullptr) +
                   " AND (o.rating > m.rating OR (o.rating = m.rating AND (o.created_ms < m.created_ms OR"
                   " (o.created_ms = m.created_ms AND o.object_id < m.object_id))))) FROM accounts m"
                   " WHERE m.object_id = ? AND" + shown("m.object_id", nullptr),
               {objectId}, mine));
    // Always: the answers land in the locals above.
    const bool answered = _db.flush();
    if (!asked || !answered || !top.ok || !total.ok || (!objectId.empty() && !mine.ok)) return false;
    out.total = total.scalar();
    int32_t place = 0;
    for (const SqlRow& row : top.rows) {
        // A rating row has no time and no run, so these fields stay 0 and empty.
        BoardEntry entry{text(row, 0), text(row, 1), 0, int32_t(number(row, 2)), std::string(), ++place};
        if (entry.objectId == objectId) out.own = entry;
        out.rows.push_back(std::move(entry));
    }
    // A banned asker or an unknown account yields no row, and the board comes back without an own
    // entry.
    if (out.own || mine.rows.empty()) return true;
    const SqlRow& row = mine.rows[0];
    out.own = BoardEntry{text(row, 0), text(row, 1), 0, int32_t(number(row, 2)), std::string(),
                         int32_t(number(row, 3) + 1)};
    return true;
}

// `banned` is also false when the query fails, so the return value must be looked at before anyone
// is let in on its strength.
bool Store::isBanned(const std::string& objectId, bool& banned) {
    SqlResult result = _db.execute("SELECT 1 FROM bans WHERE object_id = ?", {objectId});
    banned = result.ok && !result.rows.empty();
    return result.ok;
}

// `loginsBefore` is the number of logins the account had, as far as the caller knows it, and
// serves to skip needless trimming; a negative value means unknown and always trims.
bool Store::recordLogin(const std::string& objectId, int64_t atMs, const std::string& address,
                        int64_t loginsBefore) {
    // The last twenty of each account are kept.
    if (!_db.defer("INSERT INTO logins (object_id, at_ms, address) VALUES (?, ?, ?)", {objectId, atMs, address}))
        return false;
    // With 18 before, this login makes 19 and nothing can be over; from 19 on the delete is sent.
    if (loginsBefore >= 0 && loginsBefore < 19) return true;
    // Offset 19 is the twentieth newest login, and only older ones go. Logins with exactly its
    // time stay, and with fewer than twenty rows the subquery gives NULL, which deletes nothing.
    return _db.defer("DELETE FROM logins WHERE object_id = ? AND at_ms < (SELECT at_ms FROM logins WHERE"
                     " object_id = ? ORDER BY at_ms DESC LIMIT 1 OFFSET 19)",
                     {objectId, objectId});
}
