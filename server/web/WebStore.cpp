/*
 * Reads and writes the SQL tables behind the public web pages and the operator console. Public
 * reads filter out banned players and hidden runs in the SQL itself, while console reads keep them
 * and report their state. Each read clears its output, returns false when a statement fails, and
 * copies columns by position, so a select list and the indexes reading it must change together.
 * The two moderation writes check that the target exists, change the moderation row, touch the
 * affected boards through Store and add an audit row. They undo nothing themselves, so the caller
 * must run them in a transaction and roll back on false.
 */
#include "server/web/WebStore.h"

#include <cstdlib>

#include "protocol/JsonSupport.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

namespace {

// NULL and a column past the end of the row both come back as an empty string, so a caller that
// must tell NULL from empty text has to look at the row itself, as consolePlayerFrom does for the
// ban.
std::string text(const SqlRow& row, size_t column) {
    return column < row.size() && row[column] ? *row[column] : std::string();
}

// NULL and a missing column read as 0, and so does text that does not start with a number, since
// strtoll reports no error here.
int64_t number(const SqlRow& row, size_t column) {
    return column < row.size() && row[column] ? std::strtoll(row[column]->c_str(), nullptr, 10) : 0;
}

// Rows of players who are not banned and of runs that are not hidden.
const char kShownBest[] =
    " NOT EXISTS (SELECT 1 FROM bans x WHERE x.object_id = b.object_id)"
    " AND NOT EXISTS (SELECT 1 FROM hidden_runs h WHERE h.run_id = b.run_id)";
// 1 when the best time's run is still the player's stored run on the level (the one handed out).
const char kWatchable[] =
    " CASE WHEN EXISTS (SELECT 1 FROM runs r WHERE r.run_id = b.run_id AND r.verdict = 'ok') THEN 1 ELSE 0 END";

// A LIKE pattern matching `query` anywhere, its own wildcards taken literally.
std::string containing(const std::string& query) {
    std::string pattern = "%";
    for (char c : query) {
        // The backslash is escaped as well because findPlayers declares it the ESCAPE character:
        // `a_b` becomes `%a\_b%`. An empty query becomes `%%`, which matches any name.
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// The indexes follow the column order of kConsolePlayerSelect.
ConsolePlayer consolePlayerFrom(const SqlRow& row) {
    ConsolePlayer player;
    player.objectId = text(row, 0);
    player.name = text(row, 1);
    player.rating = int32_t(number(row, 2));
    player.createdMs = number(row, 3);
    // The left join leaves the reason NULL when there is no ban row, so the ban is read from the
    // presence of a value; a ban stored with an empty reason still counts.
    player.banned = row.size() > 4 && row[4].has_value();
    player.banReason = text(row, 4);
    player.profile = text(row, 5);
    return player;
}

// Stops before the WHERE so that each caller appends its own condition, starting with a space.
const char kConsolePlayerSelect[] =
    "SELECT a.object_id, a.name, a.rating, a.created_ms, x.reason, a.profile FROM accounts a"
    " LEFT JOIN bans x ON x.object_id = a.object_id";

}  // namespace

PublicPlayer PublicPlayer::fromProfile(const std::string& profile) {
    PublicPlayer player;
    rapidjson::Document document;
    // A profile that does not parse or is not an object yields the default player, not an error,
    // so one bad profile cannot fail a whole board page.
    if (!JsonSupport::parse(document, profile) || !document.IsObject()) return player;
    JsonSupport::readString(document, "objectId", player.objectId);
    JsonSupport::readString(document, "name", player.name);
    JsonSupport::readInt(document, "rating", player.rating);
    JsonSupport::readInt(document, "skin", player.skin);
    return player;
}

bool WebStore::boardPage(int32_t level, int64_t offset, int limit, WebBoardPage& out) {
    out = WebBoardPage{};
    // Equal times are ordered by when they were achieved and then by id, which keeps tied rows
    // from shuffling between pages. player() counts places by the same three keys, so both must
    // change together.
    SqlResult rows = _db.execute(
        std::string("SELECT b.object_id, a.profile, b.time_ms, b.rating, b.run_id,") + kWatchable +
            " FROM best_times b JOIN accounts a ON a.object_id = b.object_id WHERE b.level = ? AND" + kShownBest +
            " ORDER BY b.time_ms, b.achieved_ms, b.object_id LIMIT ? OFFSET ?",
        {int64_t(level), int64_t(limit), offset});
    // Counts the whole board under the same filter as the rows, without the limit, so a page past
    // the end has no rows but still carries the total.
    SqlResult total = _db.execute(
        std::string("SELECT COUNT(*) FROM best_times b WHERE b.level = ? AND") + kShownBest, {int64_t(level)});
    if (!rows.ok || !total.ok) return false;
    out.total = total.scalar();
    // Places continue from the offset: with offset 50 the first row gets place 51. Tied times
    // still get successive places.
    int64_t place = offset;
    for (const SqlRow& row : rows.rows) {
        WebBoardRow entry;
        entry.player = PublicPlayer::fromProfile(text(row, 1));
        // The id comes from the account column and replaces the one in the profile text, so the
        // row has it even when the profile did not parse.
        entry.player.objectId = text(row, 0);
        entry.place = int32_t(++place);
        entry.timeMs = int32_t(number(row, 2));
        entry.rating = int32_t(number(row, 3));
        entry.runId = text(row, 4);
        entry.watchable = number(row, 5) == 1;
        out.rows.push_back(std::move(entry));
    }
    return true;
}

bool WebStore::player(const std::string& objectId, std::optional<WebPlayer>& out) {
    out.reset();
    SqlResult account = _db.execute(
        "SELECT a.profile FROM accounts a WHERE a.object_id = ?"
        " AND NOT EXISTS (SELECT 1 FROM bans x WHERE x.object_id = a.object_id)",
        {objectId});
    if (!account.ok) return false;
    // Success with `out` left empty means the player is unknown or banned; false is kept for a
    // failed statement.
    if (account.rows.empty()) return true;
    WebPlayer player;
    player.player = PublicPlayer::fromProfile(text(account.rows[0], 0));
    player.player.objectId = objectId;
    SqlResult best = _db.execute(
        std::string("SELECT b.level, b.time_ms, b.achieved_ms, b.run_id,") + kWatchable +
            " FROM best_times b WHERE b.object_id = ? AND" + kShownBest + " ORDER BY b.level",
        {objectId});
    if (!best.ok) return false;
    // Each level costs one more COUNT, so a player with best times on 20 levels takes 22
    // statements in all.
    for (const SqlRow& row : best.rows) {
        WebBest entry;
        entry.level = int32_t(number(row, 0));
        entry.timeMs = int32_t(number(row, 1));
        const int64_t achieved = number(row, 2);
        entry.runId = text(row, 3);
        entry.watchable = number(row, 4) == 1;
        // Ahead: faster, or as fast and earlier (then the lower id), as the board orders them.
        SqlResult ahead = _db.execute(
            std::string("SELECT COUNT(*) FROM best_times b WHERE b.level = ? AND") + kShownBest +
                " AND (b.time_ms < ? OR (b.time_ms = ? AND (b.achieved_ms < ? OR (b.achieved_ms = ? AND"
                " b.object_id < ?))))",
            {int64_t(entry.level), int64_t(entry.timeMs), int64_t(entry.timeMs), achieved, achieved, objectId});
        if (!ahead.ok) return false;
        // Place is one more than the rows ahead: with times 900, 950 and 950, the later of the two
        // 950s has two ahead and stands third.
        entry.place = int32_t(ahead.scalar() + 1);
        player.best.push_back(std::move(entry));
    }
    // Assigned only once every count has succeeded, so a failure midway leaves `out` empty instead
    // of half filled.
    out = std::move(player);
    return true;
}

bool WebStore::watchableRun(const std::string& runId, std::optional<WebRun>& out) {
    out.reset();
    // A run needs the verdict 'ok' to be found, so one still waiting for its check is left out
    // just like a hidden run or a banned player's run.
    SqlResult result = _db.execute(
        "SELECT r.run_id, r.level, r.time_ms, r.score, r.rating, r.created_ms, r.world, a.object_id, a.profile"
        " FROM runs r JOIN accounts a ON a.object_id = r.object_id WHERE r.run_id = ? AND r.verdict = 'ok'"
        " AND NOT EXISTS (SELECT 1 FROM bans x WHERE x.object_id = r.object_id)"
        " AND NOT EXISTS (SELECT 1 FROM hidden_runs h WHERE h.run_id = r.run_id)",
        {runId});
    if (!result.ok) return false;
    if (result.rows.empty()) return true;
    const SqlRow& row = result.rows[0];
    WebRun run;
    run.runId = text(row, 0);
    run.level = int32_t(number(row, 1));
    run.timeMs = int32_t(number(row, 2));
    run.score = int32_t(number(row, 3));
    run.rating = int32_t(number(row, 4));
    run.createdMs = number(row, 5);
    run.world = text(row, 6);
    run.player = PublicPlayer::fromProfile(text(row, 8));
    run.player.objectId = text(row, 7);
    out = std::move(run);
    return true;
}

bool WebStore::findPlayers(const std::string& query, int limit, std::vector<ConsolePlayer>& out) {
    out.clear();
    SqlResult result = _db.execute(
        std::string(kConsolePlayerSelect) +
            " WHERE a.object_id = ? OR LOWER(a.name) LIKE LOWER(?) ESCAPE '\\' ORDER BY a.name, a.object_id LIMIT ?",
        {query, containing(query), int64_t(limit)});
    if (!result.ok) return false;
    for (const SqlRow& row : result.rows) out.push_back(consolePlayerFrom(row));
    return true;
}

// Unlike player(), this also returns a banned account, with the reason filled in.
bool WebStore::consolePlayer(const std::string& objectId, std::optional<ConsolePlayer>& out) {
    out.reset();
    SqlResult result = _db.execute(std::string(kConsolePlayerSelect) + " WHERE a.object_id = ?", {objectId});
    if (!result.ok) return false;
    if (!result.rows.empty()) out = consolePlayerFrom(result.rows[0]);
    return true;
}

bool WebStore::playerRuns(const std::string& objectId, std::vector<ConsoleRun>& out) {
    // Both halves of the union below must keep the same nine columns in the same order. Refused
    // runs get 0 for rating and hidden flag, stored runs an empty reason. ORDER BY 6 sorts the
    // combined rows by created_ms, newest first, so the two kinds are interleaved by time.
    out.clear();
    // The stored runs with their verdict (none yet for a run of an older server), then the refused ones.
    SqlResult result = _db.execute(
        "SELECT r.run_id, r.level, r.time_ms, r.score, r.rating, r.created_ms,"
        " CASE WHEN EXISTS (SELECT 1 FROM hidden_runs h WHERE h.run_id = r.run_id) THEN 1 ELSE 0 END,"
        " r.verdict, '' FROM runs r WHERE r.object_id = ?"
        " UNION ALL SELECT f.run_id, f.level, f.time_ms, f.score, 0, f.created_ms, 0, 'refused', f.reason"
        " FROM refused_runs f WHERE f.object_id = ? ORDER BY 6 DESC",
        {objectId, objectId});
    if (!result.ok) return false;
    for (const SqlRow& row : result.rows) {
        ConsoleRun run;
        run.runId = text(row, 0);
        run.level = int32_t(number(row, 1));
        run.timeMs = int32_t(number(row, 2));
        run.score = int32_t(number(row, 3));
        run.rating = int32_t(number(row, 4));
        run.createdMs = number(row, 5);
        run.hidden = number(row, 6) == 1;
        run.verdict = text(row, 7);
        run.reason = text(row, 8);
        out.push_back(std::move(run));
    }
    return true;
}

bool WebStore::recentLogins(const std::string& objectId, int limit, std::vector<ConsoleLogin>& out) {
    out.clear();
    SqlResult result = _db.execute(
        "SELECT at_ms, address FROM logins WHERE object_id = ? ORDER BY at_ms DESC LIMIT ?",
        {objectId, int64_t(limit)});
    if (!result.ok) return false;
    // The braces fill ConsoleLogin in member order, so reordering that struct or this select would
    // swap values; audit() relies on AuditEntry in the same way.
    for (const SqlRow& row : result.rows) out.push_back({number(row, 0), text(row, 1)});
    return true;
}

bool WebStore::audit(int limit, std::vector<AuditEntry>& out) {
    out.clear();
    SqlResult result = _db.execute(
        "SELECT at_ms, operator, address, action, target, detail FROM audit ORDER BY at_ms DESC, action LIMIT ?",
        {int64_t(limit)});
    if (!result.ok) return false;
    for (const SqlRow& row : result.rows)
        out.push_back({number(row, 0), text(row, 1), text(row, 2), text(row, 3), text(row, 4), text(row, 5)});
    return true;
}

namespace {
bool writeAudit(SqlConnection& db, const AuditEntry& e) {
    return db
        .execute("INSERT INTO audit (at_ms, operator, address, action, target, detail) VALUES (?, ?, ?, ?, ?, ?)",
                 {e.atMs, e.operatorName, e.address, e.action, e.target, e.detail})
        .ok;
}
}  // namespace

bool WebStore::setHidden(const std::string& runId, bool hidden, const AuditEntry& entry, bool& changed) {
    // Looks only in `runs`, so the id of a refused run that is not stored there ends with
    // `changed` false and nothing written, not even an audit row.
    SqlResult exists = _db.execute("SELECT 1 FROM runs WHERE run_id = ?", {runId});
    if (!exists.ok) return false;
    // Tells that the run exists, not that its state differed: hiding a run twice sets this both
    // times and writes two audit rows.
    changed = !exists.rows.empty();
    if (!changed) return true;
    // Hiding an already hidden run keeps the time and operator of the first hiding.
    SqlResult done = hidden ? _db.execute("INSERT INTO hidden_runs (run_id, at_ms, operator) VALUES (?, ?, ?)"
                                          " ON CONFLICT (run_id) DO NOTHING",
                                          {runId, entry.atMs, entry.operatorName})
                            : _db.execute("DELETE FROM hidden_runs WHERE run_id = ?", {runId});
    // The chain stops at the first failure, and the audit row comes last, so it is written only
    // after the change and the board update went through.
    return done.ok && Store(_db).touchBoardOfRun(runId) && writeAudit(_db, entry);
}

bool WebStore::setBanned(const std::string& objectId, bool banned, const AuditEntry& entry, bool& changed) {
    SqlResult exists = _db.execute("SELECT 1 FROM accounts WHERE object_id = ?", {objectId});
    if (!exists.ok) return false;
    changed = !exists.rows.empty();
    if (!changed) return true;
    // Banning again replaces only the reason; the time and operator of the first ban stay. The
    // reason is the audit entry's detail, so both tables hold the same text.
    SqlResult done =
        banned ? _db.execute("INSERT INTO bans (object_id, at_ms, operator, reason) VALUES (?, ?, ?, ?)"
                             " ON CONFLICT (object_id) DO UPDATE SET reason = excluded.reason",
                             {objectId, entry.atMs, entry.operatorName, entry.detail})
               : _db.execute("DELETE FROM bans WHERE object_id = ?", {objectId});
    // Channels the player holds see the account's token generation move and check their login again.
    SqlResult bumped =
        _db.execute("UPDATE accounts SET token_generation = token_generation + 1 WHERE object_id = ?", {objectId});
    // The generation moves on an unban too. Its update runs even when the ban statement failed, so
    // both results are checked here before the boards are touched.
    return done.ok && bumped.ok && Store(_db).touchBoardsOf(objectId) && writeAudit(_db, entry);
}
