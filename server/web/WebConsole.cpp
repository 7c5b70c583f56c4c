// The operator console of WebSite: sessions opened with an operator key, the moderation actions and the
// live figures.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

#include "engine/base/Log.h"
#include "protocol/JsonSupport.h"
#include "server/rules/Credentials.h"
#include "server/storage/Store.h"
#include "server/web/HttpText.h"
#include "server/metrics/Metrics.h"
#include "server/web/WebSite.h"
#include "server/web/WebStore.h"

using HttpText::jsonAnswer;
using HttpText::jsonError;

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The browser holds a random secret under this name; `_sessions` is keyed by its digest, so the
// map itself holds no usable cookie.
const char kCookie[] = "pendula_console";
// 28800000 ms, counted from the login: `session` does not push the end back when a session is
// used.
constexpr int64_t kSessionMs = 8LL * 3600 * 1000;
// Key attempts per address: a burst of 5, then one every 12 seconds.
constexpr double kAttemptsPerSecond = 1.0 / 12.0;
constexpr double kAttemptBurst = 5.0;
// Past this many addresses the full buckets are dropped at the next attempt; it starts a clean-up
// and is not a hard cap.
constexpr size_t kMaxTracked = 10000;
constexpr int kListed = 50;

void writePlayerSummary(Writer& w, const ConsolePlayer& p) {
    w.StartObject();
    w.Key("objectId");
    JsonSupport::writeString(w, p.objectId);
    w.Key("name");
    JsonSupport::writeString(w, p.name);
    w.Key("rating");
    w.Int(p.rating);
    w.Key("createdMs");
    w.Int64(p.createdMs);
    w.Key("banned");
    w.Bool(p.banned);
    w.Key("banReason");
    JsonSupport::writeString(w, p.banReason);
    w.EndObject();
}

void writeAudit(Writer& w, const std::vector<AuditEntry>& entries) {
    w.StartArray();
    for (const AuditEntry& e : entries) {
        w.StartObject();
        w.Key("atMs");
        w.Int64(e.atMs);
        w.Key("operator");
        JsonSupport::writeString(w, e.operatorName);
        w.Key("address");
        JsonSupport::writeString(w, e.address);
        w.Key("action");
        JsonSupport::writeString(w, e.action);
        w.Key("target");
        JsonSupport::writeString(w, e.target);
        w.Key("detail");
        JsonSupport::writeString(w, e.detail);
        w.EndObject();
    }
    w.EndArray();
}

}  // namespace

// Finds the live session behind the request's cookie, or gives null when the cookie is missing,
// unknown or expired. An expired one is erased on the way. The shared pointer keeps the session
// usable after the lock is gone, even if a logout erases it meanwhile.
std::shared_ptr<WebSite::Session> WebSite::session(const WebRequest& request) {
    const std::string cookie = HttpText::cookieValue(request.cookie, kCookie);
    if (cookie.empty()) return nullptr;
    const std::string key = Credentials::digest(cookie);
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _sessions.find(key);
    if (found == _sessions.end()) return nullptr;
    if (found->second->expiresMs < now()) {
        _sessions.erase(found);
        return nullptr;
    }
    return found->second;
}

// Runs its checks in a fixed order, each ending the request with its own answer: transport,
// configured keys, the page itself, method, origin and body of a form, then the login. Only the
// page and "session" are served without a session; the actions after them need one, and a POST
// needs its token too. `path` must be the console page or lie under "/console/api/".
void WebSite::console(const WebRequest& request, const std::string& path, const std::string& params,
                      const Reply& reply) {
    ServerMetrics& metrics = ServerMetrics::instance();
    // Keys and session cookies travel in the clear without TLS: only a server reached over loopback may
    // then open its console.
    if (!request.secure && !_options.loopbackOnly) {
        metrics.consoleRefusal("insecure");
        return reply(jsonError(403, "the console needs TLS or a server bound to loopback"));
    }
    if (_operators.empty()) return reply(jsonError(404, "no operator keys are configured"));
    if (path == "/console" || path == "/console/") {
        if (request.method != "GET") return reply(jsonError(405, "method not allowed"));
        WebResponse page = file("console.html");
        page.maxAge = 0;
        return reply(std::move(page));
    }
    const std::string action = path.substr(std::string("/console/api/").size());
    const bool post = request.method == "POST";
    if (!post && request.method != "GET") return reply(jsonError(405, "method not allowed"));
    // Forms only ever come from the console's own page: a JSON body (which another site cannot send
    // without asking first), from this origin, with the session's token.
    if (post) {
        const std::string own = std::string(request.secure ? "https://" : "http://") + request.host;
        if ((!request.origin.empty() && request.origin != own) ||
            request.contentType.rfind("application/json", 0) != 0) {
            metrics.consoleRefusal("forged");
            return reply(jsonError(403, "cross-site request"));
        }
    }
    rapidjson::Document body;
    if (post && (!JsonSupport::parse(body, request.body) || !body.IsObject())) {
        return reply(jsonError(400, "bad request"));
    }
    auto stringMember = [&body](const char* key) {
        std::string out;
        JsonSupport::readString(body, key, out);
        return out;
    };

    // Opens a session, so it has to come before the lookup below, which refuses a request that has
    // none.
    if (action == "session") {
        if (!post) return reply(jsonError(405, "method not allowed"));
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // A full bucket behaves like a new one, so erasing it forgets no attempt that still
            // counts; buckets still refilling stay.
            if (_attempts.size() > kMaxTracked) {
                for (auto it = _attempts.begin(); it != _attempts.end();)
                    it = it->second.isFull(RateLimiter::Clock::now()) ? _attempts.erase(it) : std::next(it);
            }
            auto& limiter = _attempts.try_emplace(request.peer, kAttemptsPerSecond, kAttemptBurst).first->second;
            // The token is taken before the key is read, so right keys and empty ones count too.
            // Five attempts in a row pass and a sixth straight after gets the 429.
            if (!limiter.allow(RateLimiter::Clock::now())) {
                metrics.consoleRefusal("rate_limited");
                WebResponse limited = jsonError(429, "too many attempts");
                // Whole seconds, rounded up so that a client does not come back too soon: at 0.3
                // tokens, 0.7 * 12 = 8.4 seconds are missing and the header says 9.
                limited.headers.emplace_back(
                    "Retry-After", std::to_string(int(limiter.secondsUntilAllowed(RateLimiter::Clock::now())) + 1));
                return reply(std::move(limited));
            }
        }
        const std::string key = stringMember("key");
        if (key.empty()) {
            metrics.consoleRefusal("no_key");
            return reply(jsonError(401, "an operator key is needed"));
        }
        // Every operator's digest is compared, in time that does not depend on where they differ.
        const std::string presented = Credentials::digest(key);
        std::string name;
        for (const auto& [operatorName, digest] : _operators) {
            // `name.empty()` is tested after the comparison, so a match does not skip the rest; if
            // two operators share a key, the first one's name is taken.
            if (Credentials::equalInConstantTime(presented, digest) && name.empty()) name = operatorName;
        }
        if (name.empty()) {
            metrics.consoleRefusal("wrong_key");
            engine::log("%s: refused an operator key", request.peer.c_str());
            return reply(jsonError(403, "wrong operator key"));
        }
        // Two separate secrets: the cookie, which the browser sends by itself, and the token,
        // which the page has to read from this answer and send back with each POST.
        const std::string cookie = Credentials::newSecret();
        auto created = std::make_shared<Session>();
        created->operatorName = name;
        created->csrf = Credentials::newSecret();
        created->expiresMs = now() + kSessionMs;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // `session` erases an expired entry only when its cookie comes back; this sweep
            // removes those whose cookie does not.
            for (auto it = _sessions.begin(); it != _sessions.end();)
                it = it->second->expiresMs < now() ? _sessions.erase(it) : std::next(it);
            _sessions[Credentials::digest(cookie)] = created;
        }
        rapidjson::StringBuffer buffer;
        Writer w(buffer);
        w.StartObject();
        w.Key("operator");
        JsonSupport::writeString(w, name);
        w.Key("csrf");
        JsonSupport::writeString(w, created->csrf);
        w.EndObject();
        WebResponse opened = jsonAnswer(buffer.GetString());
        // HttpOnly keeps the cookie from page scripts, SameSite=Strict from requests started by
        // other sites, and Path from the public pages. Secure is left out over plain loopback,
        // where a browser may refuse to store such a cookie. No lifetime is given; `expiresMs`
        // ends the session on the server.
        opened.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + cookie +
                                                      "; Path=/console; HttpOnly; SameSite=Strict" +
                                                      (request.secure ? "; Secure" : ""));
        return reply(std::move(opened));
    }

    std::shared_ptr<Session> operatorSession = session(request);
    if (!operatorSession) {
        metrics.consoleRefusal("no_key");
        return reply(jsonError(401, "log in with an operator key"));
    }
    // A GET goes without the token, so the GET actions must stay free of changes.
    if (post && !Credentials::equalInConstantTime(request.consoleToken, operatorSession->csrf)) {
        metrics.consoleRefusal("forged");
        return reply(jsonError(403, "cross-site request"));
    }
    // Runs `work` on the store and `done` once it is committed; otherwise the answer is 503 and
    // `done` does not run. Both are copied into the callbacks given to `query`, so an action
    // passes results from one to the other through a shared pointer that they capture by value,
    // not through locals of this method.
    auto run = [this, reply](std::function<bool(WebStore&)> work, std::function<WebResponse()> done) {
        query([work](Store& store) {
                  WebStore web(store.connection());
                  return work(web);
              },
              [done, reply](bool committed) { reply(committed ? done() : jsonError(503, "database unavailable")); },
              reply);
    };

    if (action == "figures" && !post) {
        // The body starts with "{" and is not an empty object, so a member and its comma fit in at
        // position 1. `shown` is a copy; the text kept in `f.last` stays free of the name, as
        // other operators may get it too.
        WebResponse shown = figures();
        // Whose session it is, for a console page opened again.
        shown.body.insert(1, "\"operator\":\"" + operatorSession->operatorName + "\",");
        return reply(std::move(shown));
    }
    if (action == "logout" && post) {
        std::lock_guard<std::mutex> lock(_mutex);
        _sessions.erase(Credentials::digest(HttpText::cookieValue(request.cookie, kCookie)));
        return reply(jsonAnswer("{}"));
    }
    if (action == "find" && !post) {
        const std::string q = HttpText::queryValue(params, "q");
        if (q.empty() || q.size() > 256) return reply(jsonError(400, "bad query"));
        auto found = std::make_shared<std::vector<ConsolePlayer>>();
        return run([q, found](WebStore& web) { return web.findPlayers(q, kListed, *found); },
                   [found]() {
                       rapidjson::StringBuffer buffer;
                       Writer w(buffer);
                       w.StartObject();
                       w.Key("players");
                       w.StartArray();
                       for (const ConsolePlayer& p : *found) writePlayerSummary(w, p);
                       w.EndArray();
                       w.EndObject();
                       return jsonAnswer(buffer.GetString());
                   });
    }
    if (action == "player" && !post) {
        const std::string id = HttpText::queryValue(params, "id");
        struct Found {
            std::optional<ConsolePlayer> player;
            std::vector<ConsoleRun> runs;
            std::vector<ConsoleLogin> logins;
        };
        auto found = std::make_shared<Found>();
        return run(
            [id, found](WebStore& web) {
                // The reads stop at the first that fails, which ends in the 503; reads that
                // succeed with `player` still empty give the 404 below.
                return web.consolePlayer(id, found->player) && web.playerRuns(id, found->runs) &&
                       web.recentLogins(id, 20, found->logins);
            },
            [found]() {
                if (!found->player) return jsonError(404, "no such player");
                rapidjson::StringBuffer buffer;
                Writer w(buffer);
                w.StartObject();
                w.Key("player");
                writePlayerSummary(w, *found->player);
                w.Key("profile");
                rapidjson::Document profile;
                // The stored profile is text. It is parsed and written anew, so that text which is
                // no JSON object becomes null instead of breaking the whole answer.
                if (JsonSupport::parse(profile, found->player->profile) && profile.IsObject())
                    profile.Accept(w);
                else
                    w.Null();
                w.Key("runs");
                w.StartArray();
                for (const ConsoleRun& r : found->runs) {
                    w.StartObject();
                    w.Key("worldDataId");
                    JsonSupport::writeString(w, r.runId);
                    w.Key("level");
                    w.Int(r.level);
                    w.Key("time");
                    w.Int(r.timeMs);
                    w.Key("score");
                    w.Int(r.score);
                    w.Key("rating");
                    w.Int(r.rating);
                    w.Key("createdMs");
                    w.Int64(r.createdMs);
                    w.Key("hidden");
                    w.Bool(r.hidden);
                    w.Key("verdict");
                    JsonSupport::writeString(w, r.verdict);
                    w.Key("reason");
                    JsonSupport::writeString(w, r.reason);
                    w.EndObject();
                }
                w.EndArray();
                w.Key("logins");
                w.StartArray();
                for (const ConsoleLogin& l : found->logins) {
                    w.StartObject();
                    w.Key("atMs");
                    w.Int64(l.atMs);
                    w.Key("address");
                    JsonSupport::writeString(w, l.address);
                    w.EndObject();
                }
                w.EndArray();
                w.EndObject();
                return jsonAnswer(buffer.GetString());
            });
    }
    if (action == "audit" && !post) {
        auto entries = std::make_shared<std::vector<AuditEntry>>();
        return run([entries](WebStore& web) { return web.audit(kListed, *entries); },
                   [entries]() {
                       rapidjson::StringBuffer buffer;
                       Writer w(buffer);
                       w.StartObject();
                       w.Key("audit");
                       writeAudit(w, *entries);
                       w.EndObject();
                       return jsonAnswer(buffer.GetString());
                   });
    }
    if ((action == "hide" || action == "ban") && post) {
        const bool hide = action == "hide";
        const std::string target = stringMember(hide ? "worldDataId" : "objectId");
        // One action works both ways: "hide" with "hidden" not true restores the run, and "ban"
        // with "banned" not true lifts the ban.
        const bool on = JsonSupport::isTrue(JsonSupport::member(body, hide ? "hidden" : "banned"));
        std::string reason = stringMember("reason");
        if (!Credentials::looksLikeSecret(target) || reason.size() > 256) return reply(jsonError(400, "bad request"));
        AuditEntry entry{now(), operatorSession->operatorName, request.peer,
                         hide ? (on ? "hide" : "restore") : (on ? "ban" : "unban"), target, reason};
        auto changed = std::make_shared<bool>(false);
        return run(
            [hide, target, on, entry, changed](WebStore& web) {
                return hide ? web.setHidden(target, on, entry, *changed) : web.setBanned(target, on, entry, *changed);
            },
            [changed, entry]() {
                // The store call succeeded without setting `changed`, so there was nothing to act
                // on, and no log line is written.
                if (!*changed) return jsonError(404, "not found");
                engine::log("console: %s %s by %s", entry.action.c_str(), entry.target.c_str(),
                            entry.operatorName.c_str());
                return jsonAnswer("{\"done\":true}");
            });
    }
    // Also reached by a known action with the wrong method, such as a GET of "ban".
    reply(jsonError(404, "not found"));
}

// Rates come from comparing the running totals with those of the previous sample in `_figures`.
// That sample is shared by all consoles, hence the lock, and each new sample becomes the base of
// the next.
WebResponse WebSite::figures() {
    ServerMetrics& metrics = ServerMetrics::instance();
    std::lock_guard<std::mutex> lock(_mutex);
    Figures& f = *_figures;
    const auto at = std::chrono::steady_clock::now();
    // Rates over at least a second; a look sooner gets the last figures again.
    if (f.sampled && at - f.at < std::chrono::seconds(1) && !f.last.empty()) return jsonAnswer(f.last);
    // Zero on the first sample, which has nothing to compare with; the rates below are then
    // written as 0.
    const double seconds = f.sampled ? std::chrono::duration<double>(at - f.at).count() : 0.0;
    std::array<uint64_t, ServerMetrics::kBuckets.size() + 1> latency{};
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("channels");
    w.Int64(metrics.channelsOpen());
    w.Key("queue");
    w.Uint64(metrics.queueDepth());
    w.Key("perSecond");
    w.StartObject();
    for (int32_t id : ServerMetrics::commandIds()) {
        const uint64_t count = metrics.envelopes(id);
        const auto counts = metrics.latency(id).counts();
        for (size_t i = 0; i < counts.size(); ++i) latency[i] += counts[i];
        w.Key(std::to_string(id).c_str());
        // A command that went from 1200 to 1260 in 3 seconds shows 20.
        w.Double(seconds > 0 ? double(count - f.envelopes[id]) / seconds : 0.0);
        f.envelopes[id] = count;
    }
    w.EndObject();
    std::array<uint64_t, ServerMetrics::kBuckets.size() + 1> window{};
    // Totals minus the totals of the last sample leave the envelopes of this interval alone.
    for (size_t i = 0; i < window.size(); ++i) window[i] = latency[i] - f.latency[i];
    // Over the last interval when it saw envelopes, else over everything counted.
    bool any = false;
    for (uint64_t count : window) any = any || count > 0;
    const double p99 = ServerMetrics::Histogram::quantile(any ? window : latency, 0.99);
    w.Key("p99Seconds");
    // JSON has no infinity or NaN, and the writer's `Double` would fail on them.
    if (std::isfinite(p99)) w.Double(p99);
    else w.Null();
    w.EndObject();
    // Replaced only now, after `window` was taken against the old totals; done earlier, the window
    // would come out empty.
    f.latency = latency;
    f.at = at;
    f.sampled = true;
    f.last = buffer.GetString();
    return jsonAnswer(f.last);
}
