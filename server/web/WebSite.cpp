/*
 * Answers web requests for leaderboards, players and watchable runs. create loads the static
 * files, scenes, page texts and operator keys into memory, and a site comes out of it only if the
 * required ones load. handle names the request's route, wraps the reply so that each answer gets
 * the common headers and is counted, then turns to the console, the metrics, api or a loaded page.
 * The api answers that need the database go through query in two halves: the first fills a shared
 * result from the Store, the second learns whether that was committed and writes the JSON.
 */
#include "server/web/WebSite.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/Log.h"
#include "protocol/JsonSupport.h"
#include "server/rules/Credentials.h"
#include "server/pipeline/RunText.h"
#include "server/storage/Store.h"
#include "server/web/HttpText.h"
#include "server/metrics/Metrics.h"
#include "server/web/WebStore.h"

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Browsers block each kind of content that is not listed, since default-src is 'none'. 'self'
// without an inline exception also stops inline scripts and styles, so the pages have to load both
// from files of this site. A page that needs another kind, such as fonts, needs a new entry here.
const char kPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self';"
    " base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
// How long a board may be cached, and the files that change only with a new server.
constexpr int kBoardSeconds = 5;
constexpr int kFileSeconds = 300;
// Each language needs its text_<language>.json, or create fails. The same names follow /api/texts/
// in a request.
const char* const kLanguages[] = {"en", "ru"};

// ok reports whether the file could be opened. An empty file gives an empty text with ok true, so
// callers must look at ok, not at the text, to tell a missing file from an empty one. Binary mode
// keeps images and line ends byte for byte.
std::string readFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The type is chosen by the suffix of the name, with case counting. It has to be right because
// handle sends nosniff, which makes browsers refuse a script or style sheet of another type. A new
// kind of static file needs its line here, or it goes out as application/octet-stream.
std::string typeOf(const std::string& name) {
    auto ends = [&name](const char* suffix) {
        const size_t n = std::char_traits<char>::length(suffix);
        return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    if (ends(".json")) return "application/json";
    return "application/octet-stream";
}

// A non-negative decimal number of at most nine digits, or -1.
int64_t decimal(const std::string& text) {
    // Nine digits give at most 999999999, which fits an int32_t, so callers may narrow the result
    // without loss.
    if (text.empty() || text.size() > 9) return -1;
    int64_t value = 0;
    for (char c : text) {
        // Signs, spaces and trailing letters are refused too: "+5" and "5a" both give -1. Leading
        // zeros pass, so "007" gives 7.
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Board rows, the player answer and the run answer share this object, so a member changed here
// changes in all three.
void writePlayer(Writer& w, const PublicPlayer& player) {
    w.StartObject();
    w.Key("name");
    JsonSupport::writeString(w, player.name);
    w.Key("rating");
    w.Int(player.rating);
    w.Key("skin");
    w.Int(player.skin);
    w.Key("objectId");
    JsonSupport::writeString(w, player.objectId);
    w.EndObject();
}

// A board row with the members of the game's leaderboard rows, and whether its run can be watched.
void writeRow(Writer& w, int32_t level, const WebBoardRow& row, int64_t total) {
    w.StartObject();
    w.Key("level");
    w.Int(level);
    w.Key("time");
    w.Int(row.timeMs);
    w.Key("rating");
    w.Int(row.rating);
    w.Key("place");
    w.Int(row.place);
    w.Key("lastPlace");
    // The size of the whole board, not of the page being written: the last row of a board with 41
    // entries has place 41 of 41.
    w.Int64(total);
    w.Key("worldDataId");
    JsonSupport::writeString(w, row.runId);
    w.Key("userData");
    writePlayer(w, row.player);
    w.Key("watchable");
    w.Bool(row.watchable);
    w.EndObject();
}

// A text of the tables as the game shows it. The pages' texts and the level titles are plain texts written
// "~text~" (shown as they stand); the site does not evaluate the text language.
std::string shown(const std::string& text) {
    // "~Start~" becomes "Start" and "~~" becomes an empty text. The size check keeps a single "~",
    // whose first and last characters are the same one, from being cut.
    if (text.size() >= 2 && text.front() == '~' && text.back() == '~') return text.substr(1, text.size() - 2);
    return text;
}

// The texts a page shows: the "WEB" section of a text table flattened to "group.key", and
// the level titles.
std::string pageTexts(const std::string& path, std::string& error) {
    // An empty result means failure, with error set. A table that parses but has none of the
    // wanted texts still gives "{}", so the two cannot be confused.
    bool ok = false;
    const std::string table = readFile(path, ok);
    rapidjson::Document document;
    if (!ok || !JsonSupport::parse(document, table) || !document.IsObject()) {
        error = path + ": cannot read the text table";
        return {};
    }
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    // Writes one group's string members into the object that is already open, each as prefix plus
    // name. A group "menu" with a member "play" gives the key "menu.play". A missing group, a
    // group that is not an object, and members that are not strings are passed over without an
    // error.
    auto group = [&](const rapidjson::Value* section, const char* name, const std::string& prefix) {
        const rapidjson::Value* texts = section ? JsonSupport::member(*section, name) : nullptr;
        if (!texts || !texts->IsObject()) return;
        for (auto it = texts->MemberBegin(); it != texts->MemberEnd(); ++it) {
            if (!it->value.IsString()) continue;
            JsonSupport::writeString(w, prefix + it->name.GetString());
            JsonSupport::writeString(w, shown(std::string(it->value.GetString(), it->value.GetStringLength())));
        }
    };
    w.StartObject();
    const rapidjson::Value* web = JsonSupport::member(document, "WEB");
    if (web && web->IsObject()) {
        for (auto it = web->MemberBegin(); it != web->MemberEnd(); ++it)
            group(web, it->name.GetString(), std::string(it->name.GetString()) + ".");
    }
    // The level titles come from another section than "WEB" but go into the same flat object,
    // under the prefix "level_title.".
    group(JsonSupport::member(document, "ZRK"), "level_title", "level_title.");
    w.EndObject();
    return buffer.GetString();
}

}  // namespace

WebSite::WebSite(WebSiteOptions options, StoreRunner runner)
    : _options(std::move(options)), _runner(std::move(runner)), _figures(std::make_unique<Figures>()) {
    // A caller may supply its own clock. Without one, the time is the system's, in milliseconds
    // since the epoch, and a supplied clock should use that same unit. Filling it in here means
    // now() can call it without a check.
    if (!_options.clock) {
        _options.clock = []() {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

// Deleting Figures needs its complete type, which is known here, where the constructor also builds
// one.
WebSite::~WebSite() = default;

// Returns null with error set when a required page, a text table or the operator key file cannot
// be used. The half-filled site is then dropped by its unique_ptr, so a caller gets either a
// complete site or none.
std::unique_ptr<WebSite> WebSite::create(WebSiteOptions options, StoreRunner runner, std::string& error) {
    std::unique_ptr<WebSite> site(new WebSite(std::move(options), std::move(runner)));
    const WebSiteOptions& o = site->_options;
    std::error_code ec;
    // Takes the regular files directly in the directory, without going into subdirectories. If the
    // directory cannot be opened, ec takes the error instead of an exception, the loop has nothing
    // to visit, and the page check below reports the failure.
    for (const auto& entry : std::filesystem::directory_iterator(o.staticDirectory, ec)) {
        if (!entry.is_regular_file()) continue;
        bool ok = false;
        const std::string name = entry.path().filename().string();
        std::string bytes = readFile(entry.path().string(), ok);
        if (ok) site->_files[name] = {typeOf(name), std::move(bytes)};
    }
    // handle and missing() name these pages directly, and missing() looks its page up with at(),
    // which would throw if it were absent. A new page shell should be added to this list.
    for (const char* page : {"index.html", "level.html", "player.html", "run.html", "console.html", "missing.html"}) {
        if (!site->_files.count(page)) {
            error = o.staticDirectory + ": no " + page;
            return nullptr;
        }
    }
    // A level without a scene file does not stop the start: its board still works, and a request
    // for its scene gets a 404.
    for (int32_t level : o.levels) {
        bool ok = false;
        std::string scene = readFile(o.levelDirectory + "/level" + std::to_string(level) + ".json", ok);
        if (ok) site->_scenes[level] = std::move(scene);
    }
    for (const char* language : kLanguages) {
        std::string texts = pageTexts(o.textDirectory + "/text_" + language + ".json", error);
        if (texts.empty()) return nullptr;
        site->_texts[language] = std::move(texts);
    }
    // Without a key file the list of operators stays empty, and that is no error. A file that is
    // named but cannot be read is one.
    if (!o.operatorKeyFile.empty()) {
        bool ok = false;
        std::istringstream lines(readFile(o.operatorKeyFile, ok));
        if (!ok) {
            error = o.operatorKeyFile + ": cannot read the operator keys";
            return nullptr;
        }
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string name, key;
            // Each line holds a name and a key split by white space. Blank lines and lines whose
            // first word starts with '#' are skipped, and words after the key are ignored.
            if (!(fields >> name) || name[0] == '#') continue;
            fields >> key;
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can hold for bytes above 127.
            const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
            });
            if (!plain || name.size() > 64) {
                error = o.operatorKeyFile + ": an operator name may hold letters, digits, '.', '_' and '-'";
                return nullptr;
            }
            // This also refuses a line with a name and no key, as key is then empty.
            if (key.size() < 16) {
                error = o.operatorKeyFile + ": the key of " + name + " is shorter than 16 characters";
                return nullptr;
            }
            // A key that the clients hold must not open the operators' side as well, so one match
            // stops the start.
            for (const std::string& client : o.clientKeys) {
                if (key == client) {
                    error = o.operatorKeyFile + ": the key of " + name + " is one the clients know";
                    return nullptr;
                }
            }
            // The site keeps the digest, not the key, so a later check has to digest the offered
            // key before comparing.
            site->_operators.emplace_back(name, Credentials::digest(key));
        }
    }
    return site;
}

// Tells whether a target belongs to this site. The query is cut off first, so "/metrics?x=1"
// counts as "/metrics". A new path has to be added here as well as in handle.
bool WebSite::serves(const std::string& target) const {
    const std::string path = target.substr(0, target.find('?'));
    if (path == "/" || path == "/metrics" || path == "/console") return true;
    for (const char* prefix : {"/levels/", "/players/", "/runs/", "/api/", "/static/", "/console/"}) {
        if (path.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

int64_t WebSite::now() const {
    return _options.clock();
}

// Looks the name up among the files loaded by create and does not read the disk. A file that was
// added or changed later shows only once a new site is created.
WebResponse WebSite::file(const std::string& name) const {
    auto found = _files.find(name);
    if (found == _files.end()) return missing();
    WebResponse response;
    response.contentType = found->second.first;
    response.body = found->second.second;
    response.maxAge = kFileSeconds;
    return response;
}

// Used for unknown paths and ids as well as for unknown files, so the visitor gets a readable page
// together with the 404 status.
WebResponse WebSite::missing() const {
    const auto& page = _files.at("missing.html");
    WebResponse response;
    response.status = 404;
    response.contentType = page.first;
    response.body = page.second;
    return response;
}

// work runs with the Store, then done gets whether it was committed and sends the answer. done
// holds its own copy of reply, so a runner that returns false must not call done as well, or the
// request would be answered twice. A runner that returns true has to call done, or no answer goes
// out.
void WebSite::query(std::function<bool(Store&)> work, std::function<void(bool)> done, const Reply& reply) {
    if (!_runner(std::move(work), std::move(done))) reply(HttpText::jsonError(503, "server stopping"));
}

// Each path through here must end in exactly one call of finish, directly or through console or
// api. Calling the original reply would skip the headers and the metrics, and it has been moved
// from once finish exists.
void WebSite::handle(const WebRequest& request, Reply reply) {
    // A steady clock, since the system clock may be set back or forward while a request is running
    // and would spoil the measured time.
    const auto started = std::chrono::steady_clock::now();
    const size_t mark = request.target.find('?');
    const std::string path = request.target.substr(0, mark);
    const std::string parameters = mark == std::string::npos ? "" : request.target.substr(mark + 1);
    std::string route = "page";
    if (path.rfind("/api/", 0) == 0) {
        route = "api";
        // The label is the first part after "/api/", so "/api/levels/3" counts as "api_levels"
        // without its level. Scenes get a label of their own, as they come from memory while the
        // boards wait for the database.
        const size_t next = path.find('/', 5);
        route += "_" + path.substr(5, next == std::string::npos ? std::string::npos : next - 5);
        if (path.size() > 12 && path.compare(path.size() - 6, 6, "/scene") == 0) route = "api_scene";
    } else if (path.rfind("/static/", 0) == 0) {
        route = "static";
    } else if (path.rfind("/console", 0) == 0) {
        route = path.rfind("/console/api/", 0) == 0 ? "console_api" : "console";
    } else if (path == "/metrics") {
        route = "metrics";
    }
    // Every answer carries the site's headers and is counted with its server time.
    Reply finish = [reply = std::move(reply), route, started, secure = request.secure](WebResponse response) {
        response.headers.emplace_back("Content-Security-Policy", kPolicy);
        response.headers.emplace_back("X-Content-Type-Options", "nosniff");
        response.headers.emplace_back("Referrer-Policy", "no-referrer");
        response.headers.emplace_back("X-Frame-Options", "DENY");
        // Sent for secure requests only, since browsers ignore this header over plain HTTP. The
        // value is one year in seconds.
        if (secure) response.headers.emplace_back("Strict-Transport-Security", "max-age=31536000");
        // An answer may be cached only if its maker set a positive maxAge: 300 gives "public,
        // max-age=300", and zero gives "no-store".
        response.headers.emplace_back("Cache-Control", response.maxAge > 0
                                                           ? "public, max-age=" + std::to_string(response.maxAge)
                                                           : std::string("no-store"));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The time is taken when the answer is ready, so for database answers it includes the wait
        // for the runner.
        ServerMetrics::instance().page(route, response.status, seconds);
        reply(std::move(response));
    };

    // The console comes before the method check, so it also receives requests other than GET and
    // HEAD and has to judge the method itself.
    if (route == "console" || route == "console_api") return console(request, path, parameters, finish);
    if (request.method != "GET" && request.method != "HEAD") return finish(HttpText::jsonError(405, "method not allowed"));
    if (route == "metrics") {
        if (!ServerMetrics::instance().enabled()) return finish(HttpText::jsonError(404, "metrics are off"));
        WebResponse response;
        response.contentType = "text/plain; version=0.0.4; charset=utf-8";
        response.body = ServerMetrics::instance().render();
        return finish(std::move(response));
    }
    // Matches "api" and the labels made from it. "console_api" does not start that way and has
    // already been handled above.
    if (route.rfind("api", 0) == 0) return api(path, parameters, finish);
    if (path == "/") return finish(file("index.html"));
    if (route == "static") return finish(file(path.substr(8)));
    // The page shells: what they show comes from the API, so an unknown id shows the page's own "not found".
    if (path.rfind("/levels/", 0) == 0) {
        // Text that is not a number becomes -1, which is then looked up like any other level and
        // gives the missing page if it is not listed.
        const int64_t level = decimal(path.substr(8));
        const bool known = std::find(_options.levels.begin(), _options.levels.end(), level) != _options.levels.end();
        return finish(known ? file("level.html") : missing());
    }
    if (path.rfind("/players/", 0) == 0)
        return finish(Credentials::looksLikeSecret(path.substr(9)) ? file("player.html") : missing());
    if (path.rfind("/runs/", 0) == 0)
        return finish(Credentials::looksLikeSecret(path.substr(6)) ? file("run.html") : missing());
    finish(missing());
}

// Expects a path that starts with "/api/", whose five characters are cut off here. Texts and
// scenes are answered at once from memory; boards, players and runs are answered later, from the
// callback given to query.
void WebSite::api(const std::string& path, const std::string& params, const Reply& reply) {
    const std::string rest = path.substr(5);
    if (rest.rfind("texts/", 0) == 0) {
        auto found = _texts.find(rest.substr(6));
        if (found == _texts.end()) return reply(HttpText::jsonError(404, "no such language"));
        return reply(HttpText::jsonAnswer(found->second, 200, kFileSeconds));
    }
    if (rest == "levels") {
        // The callbacks can outlive this call, so they hold their own copy of the levels and share
        // the pages through a pointer. The vector gets its full size beforehand, so pages[i]
        // belongs to levels[i] in both halves.
        std::vector<int32_t> levels = _options.levels;
        auto pages = std::make_shared<std::vector<WebBoardPage>>(levels.size());
        return query(
            [levels, pages](Store& store) {
                WebStore web(store.connection());
                for (size_t i = 0; i < levels.size(); ++i) {
                    // The first three rows of each board. One failed board fails the whole answer,
                    // so the visitor does not see a list with gaps.
                    if (!web.boardPage(levels[i], 0, 3, (*pages)[i])) return false;
                }
                return true;
            },
            [levels, pages, reply](bool committed) {
                if (!committed) return reply(HttpText::jsonError(503, "database unavailable"));
                rapidjson::StringBuffer buffer;
                Writer w(buffer);
                w.StartObject();
                w.Key("levels");
                w.StartArray();
                for (size_t i = 0; i < levels.size(); ++i) {
                    w.StartObject();
                    w.Key("level");
                    w.Int(levels[i]);
                    w.Key("total");
                    w.Int64((*pages)[i].total);
                    w.Key("top");
                    w.StartArray();
                    for (const WebBoardRow& row : (*pages)[i].rows) writeRow(w, levels[i], row, (*pages)[i].total);
                    w.EndArray();
                    w.EndObject();
                }
                w.EndArray();
                w.EndObject();
                reply(HttpText::jsonAnswer(buffer.GetString(), 200, kBoardSeconds));
            },
            reply);
    }
    if (rest.rfind("levels/", 0) == 0) {
        // For "12/scene", slash is 2, the number is "12" and the rest "/scene". For "12" there is
        // no slash, and the code goes on to the board.
        const std::string tail = rest.substr(7);
        const size_t slash = tail.find('/');
        const int64_t level = decimal(tail.substr(0, slash));
        if (std::find(_options.levels.begin(), _options.levels.end(), level) == _options.levels.end())
            return reply(HttpText::jsonError(404, "no such level"));
        if (slash != std::string::npos) {
            auto scene = _scenes.find(int32_t(level));
            if (tail.substr(slash) != "/scene" || scene == _scenes.end()) return reply(HttpText::jsonError(404, "not found"));
            return reply(HttpText::jsonAnswer(scene->second, 200, kFileSeconds));
        }
        const std::string pageText = HttpText::queryValue(params, "page");
        // An empty page text means page 1. Zero and text that is not a number both fall below 1
        // and give a 400.
        const int64_t page = pageText.empty() ? 1 : decimal(pageText);
        if (page < 1) return reply(HttpText::jsonError(400, "bad page"));
        const int size = _options.boardPageSize;
        auto board = std::make_shared<WebBoardPage>();
        return query(
            [level, page, size, board](Store& store) {
                // Pages count from 1 and rows from 0, so page 3 with 20 rows a page starts at row
                // 40. page is 64 bits wide, so the product is too.
                return WebStore(store.connection()).boardPage(int32_t(level), (page - 1) * size, size, *board);
            },
            [level, page, size, board, reply](bool committed) {
                if (!committed) return reply(HttpText::jsonError(503, "database unavailable"));
                rapidjson::StringBuffer buffer;
                Writer w(buffer);
                w.StartObject();
                w.Key("level");
                w.Int(int32_t(level));
                w.Key("page");
                w.Int64(page);
                w.Key("pages");
                // Rounds up: 41 rows at 20 a page give (41 + 19) / 20 = 3 pages. An empty board
                // gives 0, raised to 1 so that page 1 exists. size divides here, so it must be
                // above zero.
                w.Int64(std::max<int64_t>(1, (board->total + size - 1) / size));
                w.Key("total");
                w.Int64(board->total);
                w.Key("rows");
                w.StartArray();
                for (const WebBoardRow& row : board->rows) writeRow(w, int32_t(level), row, board->total);
                w.EndArray();
                w.EndObject();
                reply(HttpText::jsonAnswer(buffer.GetString(), 200, kBoardSeconds));
            },
            reply);
    }
    if (rest.rfind("players/", 0) == 0) {
        const std::string id = rest.substr(8);
        // An id of the wrong shape is refused before the database is asked.
        if (!Credentials::looksLikeSecret(id)) return reply(HttpText::jsonError(404, "no such player"));
        auto found = std::make_shared<std::optional<WebPlayer>>();
        return query([id, found](Store& store) { return WebStore(store.connection()).player(id, *found); },
                            [found, reply](bool committed) {
                                // Two failures are kept apart: 503 when the work was not
                                // committed, and 404 when it was but found no player.
                                if (!committed) return reply(HttpText::jsonError(503, "database unavailable"));
                                if (!*found) return reply(HttpText::jsonError(404, "no such player"));
                                const WebPlayer& p = **found;
                                rapidjson::StringBuffer buffer;
                                Writer w(buffer);
                                w.StartObject();
                                w.Key("userData");
                                writePlayer(w, p.player);
                                w.Key("best");
                                w.StartArray();
                                for (const WebBest& best : p.best) {
                                    w.StartObject();
                                    w.Key("level");
                                    w.Int(best.level);
                                    w.Key("time");
                                    w.Int(best.timeMs);
                                    w.Key("place");
                                    w.Int(best.place);
                                    w.Key("worldDataId");
                                    JsonSupport::writeString(w, best.runId);
                                    w.Key("watchable");
                                    w.Bool(best.watchable);
                                    w.EndObject();
                                }
                                w.EndArray();
                                w.EndObject();
                                reply(HttpText::jsonAnswer(buffer.GetString(), 200, kBoardSeconds));
                            },
                            reply);
    }
    if (rest.rfind("runs/", 0) == 0) {
        const std::string id = rest.substr(5);
        if (!Credentials::looksLikeSecret(id)) return reply(HttpText::jsonError(404, "no such run"));
        auto found = std::make_shared<std::optional<WebRun>>();
        return query(
            [id, found](Store& store) { return WebStore(store.connection()).watchableRun(id, *found); },
            [found, reply](bool committed) {
                if (!committed) return reply(HttpText::jsonError(503, "database unavailable"));
                // A run that is not found and a stored text that cannot be unpacked both leave
                // world empty and give the same 404. Past that check found holds a run, so it may
                // be dereferenced below.
                std::optional<std::string> world = *found ? RunText::unpack((*found)->world) : std::nullopt;
                if (!world) return reply(HttpText::jsonError(404, "no such run"));
                const WebRun& run = **found;
                rapidjson::StringBuffer buffer;
                Writer w(buffer);
                w.StartObject();
                w.Key("worldDataId");
                JsonSupport::writeString(w, run.runId);
                w.Key("level");
                w.Int(run.level);
                w.Key("time");
                w.Int(run.timeMs);
                w.Key("score");
                w.Int(run.score);
                w.Key("rating");
                w.Int(run.rating);
                w.Key("userData");
                writePlayer(w, run.player);
                // RawValue puts the text into the answer as it stands, so it has to be one
                // complete JSON object, or the whole answer would be unreadable.
                w.Key("run");
                // The run was parsed and checked before it was stored.
                w.RawValue(world->c_str(), world->size(), rapidjson::kObjectType);
                w.EndObject();
                reply(HttpText::jsonAnswer(buffer.GetString(), 200, kBoardSeconds));
            },
            reply);
    }
    reply(HttpText::jsonError(404, "not found"));
}
