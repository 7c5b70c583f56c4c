#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <utility>

#include "ProtocolFixture.h"
#include "engine/base/Log.h"
#include "engine/base/Values.h"
#include "engine/io/Base64.h"
#include "protocol/CommandId.h"
#include "protocol/JsonSupport.h"
#include "protocol/StampData.h"
#include "protocol/ZlibText.h"
#include "protocol/UserTopRatingData.h"
#include "protocol/UserWorldData.h"
#include "server/metrics/EventLog.h"
#include "server/pipeline/Replies.h"
#include "server/pipeline/ReplyCompression.h"
#include "server/pipeline/RunText.h"
#include "server/pipeline/StoreWorker.h"
#include "server/rules/Credentials.h"
#include "server/rules/EnvelopeReader.h"
#include "server/rules/MessageCodec.h"
#include "server/rules/RunValidator.h"
#include "server/storage/PostgresConnection.h"
#include "server/storage/SqliteConnection.h"
#include "server/transport/AddressLimiter.h"
#include "server/transport/LoginLimiter.h"
#include "server/transport/RateLimiter.h"
#include "server/transport/ServerOptions.h"

namespace {

TEST(RateLimiter, AllowsTheBurstThenTheRate) {
    // Ten tokens a second, with at most three in store.
    RateLimiter limiter(10.0, 3.0);
    const auto start = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    struct Step {
        int afterMs;
        bool allowed;
    };
    // Three at once (the burst), then one token every 100 ms, never more than the burst in store.
    const Step steps[] = {{0, true},    {0, true},    {0, true},    {0, false},   {50, false},  {100, true},
                          {100, false}, {1100, true}, {1100, true}, {1100, true}, {1100, false}};
    // The first three empty the store. At 50 ms it holds half a token, which is refused but not
    // used up, so 100 ms completes it and one request passes. By 1100 ms ten more would have come
    // in, but the cap leaves three, so the fourth request there is refused.
    for (const Step& step : steps) {
        EXPECT_EQ(limiter.allow(start + std::chrono::milliseconds(step.afterMs)), step.allowed)
            << step.afterMs;
    }
    // A clock that goes back gives nothing back.
    EXPECT_FALSE(limiter.allow(start));
}

TEST(AddressLimiter, CapsPerAddressAndInAll) {
    // At most three slots in all and two for one address.
    AddressLimiter limiter(3, 2);
    EXPECT_TRUE(limiter.acquire("a"));
    EXPECT_TRUE(limiter.acquire("a"));
    EXPECT_FALSE(limiter.acquire("a"));
    EXPECT_TRUE(limiter.acquire("b"));
    // This address holds nothing yet; it is refused because two slots of "a" and one of "b"
    // already fill the total of three.
    EXPECT_FALSE(limiter.acquire("c"));
    EXPECT_EQ(limiter.total(), 3u);
    limiter.release("a");
    EXPECT_EQ(limiter.from("a"), 1u);
    EXPECT_TRUE(limiter.acquire("c"));
    // Releasing an address that holds no slot must not lower the total, or more than three could
    // get in later.
    limiter.release("nobody");
    EXPECT_EQ(limiter.total(), 3u);
}

TEST(AddressLimiter, CountsAnIpv6Slash64AsOneAddress) {
    struct Case {
        const char* address;
        const char* key;
    };
    // An IPv4 address in its mapped IPv6 form gets the plain IPv4 key, so both spellings share one
    // count. Other IPv6 addresses keep their first four groups, padded to four digits, and text
    // that is no address is its own key.
    const Case cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2::1", "2001:0db8:0001:0002::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:0db8:0001:0002::/64"},
        {"2001:db8:1:3::1", "2001:0db8:0001:0003::/64"},
        {"unknown", "unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(AddressLimiter::keyOf(c.address), c.key) << c.address;
    // The total of 100 is far out of reach here, so only the cap of two per key can refuse. The
    // first three addresses differ just in their last group and share a key.
    AddressLimiter limiter(100, 2);
    EXPECT_TRUE(limiter.acquire(AddressLimiter::keyOf("2001:db8:1:2::1")));
    EXPECT_TRUE(limiter.acquire(AddressLimiter::keyOf("2001:db8:1:2::2")));
    EXPECT_FALSE(limiter.acquire(AddressLimiter::keyOf("2001:db8:1:2::3")));
    EXPECT_TRUE(limiter.acquire(AddressLimiter::keyOf("2001:db8:1:9::1")));
}

TEST(LoginLimiter, RegistrationsAndLoginsHaveBucketsOfTheirOwnPerAddress) {
    LoginLimits limits;
    limits.registrationBurst = 2;
    limits.registrationsPerHour = 60;  // one a minute
    limits.loginBurst = 3;
    limits.loginsPerMinute = 60;
    LoginLimiter limiter(limits);
    const auto start = LoginLimiter::Clock::time_point{} + std::chrono::hours(1);
    // admit returns 0 when it lets the request in, otherwise the seconds until the next token.
    // With one registration a minute that is 60 right after the burst of two, 30 half a minute
    // later, and 0 after the full minute.
    EXPECT_EQ(limiter.admit("a", true, start), 0);
    EXPECT_EQ(limiter.admit("a", true, start), 0);
    EXPECT_EQ(limiter.admit("a", true, start), 60);
    EXPECT_EQ(limiter.admit("a", true, start + std::chrono::seconds(30)), 30);
    EXPECT_EQ(limiter.admit("a", true, start + std::chrono::seconds(60)), 0);
    EXPECT_EQ(limiter.admit("b", true, start), 0);
    // The registrations of "a" are used up at this time, yet its login burst of three is
    // untouched.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.admit("a", false, start), 0);
    // Sixty logins a minute make one a second, hence a wait of 1.
    EXPECT_EQ(limiter.admit("a", false, start), 1);

    // Only uid -1 marks a registration. A body that can't be parsed is not one, rather than an
    // error.
    EXPECT_TRUE(LoginLimiter::isRegistration("{\"uid\":\"-1\", \"cmdHash\":\"x\"}"));
    EXPECT_FALSE(LoginLimiter::isRegistration("{\"uid\":\"0123\"}"));
    EXPECT_FALSE(LoginLimiter::isRegistration("not json"));
}

TEST(LoginLimiter, ForgetsIdleAddresses) {
    LoginLimits limits;
    limits.maxTracked = 5000;
    LoginLimiter limiter(limits);
    const auto start = LoginLimiter::Clock::time_point{} + std::chrono::hours(1);
    // Stays below maxTracked, so none of these addresses has to go for lack of room and only
    // idleness can explain a drop.
    for (int i = 0; i < 3000; ++i) limiter.admit("a" + std::to_string(i), false, start);
    // A day later every bucket is full again; the next sweep drops them.
    const auto later = start + std::chrono::hours(24);
    for (int i = 0; i < 10; ++i) limiter.admit("b" + std::to_string(i), false, later);
    // Without a sweep 3010 addresses would be tracked, so a count below 1100 means that at least
    // 1911 idle ones are gone. The exact number is left open.
    EXPECT_LT(limiter.tracked(), 1100u);
}

TEST(LoginLimiter, AFullTableMakesRoomByForgettingTheAddressHeardFromLongestAgo) {
    LoginLimits limits;
    limits.maxTracked = 100;
    limits.loginBurst = 2;
    limits.loginsPerMinute = 1;
    LoginLimiter limiter(limits);
    const auto start = LoginLimiter::Clock::time_point{} + std::chrono::hours(1);
    // "busy" spends its burst and keeps asking while a flood of new addresses overfills the table.
    EXPECT_EQ(limiter.admit("busy", false, start), 0);
    EXPECT_EQ(limiter.admit("busy", false, start), 0);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(limiter.admit("flood" + std::to_string(i), false, start), 0) << "an unseen address is let in";
        if (i % 50 == 49) EXPECT_GT(limiter.admit("busy", false, start), 0) << i;
    }
    EXPECT_LE(limiter.tracked(), limits.maxTracked);
    EXPECT_GT(limiter.admit("busy", false, start), 0) << "heard lately, so still remembered and still limited";
    EXPECT_EQ(limiter.admit("flood0", false, start), 0) << "heard longest ago: forgotten, so a fresh bucket";
}

// The log lines an EventLog writes, as they come.
class LogLines {
public:
    LogLines() {
        engine::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogLines() { engine::setLogSink({}); }
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

TEST(EventLog, WritesTheFirstOfAKindAndSummarisesTheRestOncePerInterval) {
    using Lines = std::vector<std::string>;
    const auto t0 = EventLog::Clock::time_point{} + std::chrono::hours(1);
    const auto at = [t0](int seconds) { return t0 + std::chrono::seconds(seconds); };
    EventLog log(std::chrono::seconds(10));
    LogLines written;

    // The first of each kind at once, whatever came before of other kinds; the rest only counted.
    log.noteAt(at(0), "10.0.0.1", "closed: no envelope with a live login");
    log.noteAt(at(0), "10.0.0.2", "dropped a text message (envelopes are binary)");
    for (int i = 3; i < 9; ++i) log.noteAt(at(1), "10.0.0." + std::to_string(i), "closed: no envelope with a live login");
    EXPECT_EQ(written.take(), (Lines{"10.0.0.1: closed: no envelope with a live login",
                                     "10.0.0.2: dropped a text message (envelopes are binary)"}));
    // Within the interval a flush writes nothing; past it, one line per kind that had more (the last peer).
    log.flush(at(9));
    EXPECT_TRUE(written.take().empty());
    log.flush(at(10));
    EXPECT_EQ(written.take(),
              (Lines{"10.0.0.8: closed: no envelope with a live login (and 6 more like it in the last 10 s)"}));

    // A kind that keeps coming: one summary per interval, its line not written whole again.
    for (int second = 11; second <= 30; ++second) {
        log.flush(at(second));
        if (second < 30) log.noteAt(at(second), "10.0.0.9", "closed: no envelope with a live login");
    }
    EXPECT_EQ(written.take(),
              (Lines{"10.0.0.9: closed: no envelope with a live login (and 9 more like it in the last 10 s)",
                     "10.0.0.9: closed: no envelope with a live login (and 10 more like it in the last 10 s)"}));
    // Quiet through a whole interval: forgotten, so the next one is written whole.
    log.flush(at(40));
    log.noteAt(at(41), "10.0.0.10", "closed: no envelope with a live login");
    log.noteAt(at(41), "10.0.0.2", "dropped a text message (envelopes are binary)");
    EXPECT_EQ(written.take(), (Lines{"10.0.0.10: closed: no envelope with a live login",
                                     "10.0.0.2: dropped a text message (envelopes are binary)"}));

    // Without flushes (no server timer), the next line past the interval brings the summary before it.
    log.noteAt(at(42), "10.0.0.11", "closed: no envelope with a live login");
    log.noteAt(at(60), "10.0.0.12", "closed: no envelope with a live login");
    EXPECT_EQ(written.take(),
              (Lines{"10.0.0.11: closed: no envelope with a live login (and 1 more like it in the last 19 s)",
                     "10.0.0.12: closed: no envelope with a live login"}));
    // At the end every count is written and every kind forgotten.
    log.noteAt(at(61), "10.0.0.13", "closed: no envelope with a live login");
    log.flushAll(at(65));
    log.noteAt(at(66), "10.0.0.14", "closed: no envelope with a live login");
    EXPECT_EQ(written.take(),
              (Lines{"10.0.0.13: closed: no envelope with a live login (and 1 more like it in the last 5 s)",
                     "10.0.0.14: closed: no envelope with a live login"}));
}

TEST(EventLog, KindsPastTheCapAreCountedAsOne) {
    const auto t0 = EventLog::Clock::time_point{} + std::chrono::hours(1);
    EventLog log(std::chrono::seconds(10));
    LogLines written;
    // Texts that differ every time (numbers a client chose) cannot make the table grow without end.
    for (size_t i = 0; i < 3 * EventLog::kMaxKinds; ++i)
        log.noteAt(t0, "10.0.0.1", "dropped envelope 1103 with level " + std::to_string(i));
    ASSERT_EQ(written.lines.size(), EventLog::kMaxKinds);
    EXPECT_EQ(written.lines.back(), "10.0.0.1: dropped envelope 1103 with level " + std::to_string(EventLog::kMaxKinds - 1));
    written.take();
    log.flush(t0 + std::chrono::seconds(10));
    EXPECT_EQ(written.take(), (std::vector<std::string>{"10.0.0.1: (lines of other kinds) (and " +
                                                        std::to_string(2 * EventLog::kMaxKinds) +
                                                        " more like it in the last 10 s)"}));
}

TEST(MessageCodec, AcceptsExactlyOneWholeZlibStream) {
    const std::string text = "{\"command_id\":1000}";
    const std::string packed = ZlibText::compress(text, 9);
    struct Case {
        const char* what;
        std::string bytes;
        MessageCodec::Refusal refusal;
    };
    const std::vector<Case> cases = {
        {"one stream", packed, MessageCodec::Refusal::None},
        {"trailing garbage", packed + "xyz", MessageCodec::Refusal::TrailingBytes},
        {"two streams", packed + packed, MessageCodec::Refusal::TrailingBytes},
        {"cut short", packed.substr(0, packed.size() - 2), MessageCodec::Refusal::Truncated},
        {"not zlib", "hello world", MessageCodec::Refusal::NotZlib},
        {"empty", "", MessageCodec::Refusal::NotZlib},
        {"a bomb", ZlibText::compress(std::string(1 << 20, 'a'), 9), MessageCodec::Refusal::TooLarge},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(MessageCodec::inflate(c.bytes.data(), c.bytes.size(), 64 * 1024, out), c.refusal) << c.what;
        EXPECT_EQ(out, c.refusal == MessageCodec::Refusal::None ? text : "") << c.what;
    }
}

TEST(ServerOptions, TheConnectionCapLeavesRoomBelowTheOpenFilesLimit) {
    struct Case {
        size_t asked, openFiles, storeThreads, cap;
    };
    const Case cases[] = {
        {20000, 1024, 1, 1024 - 68},      // a default soft limit: far below what was asked
        {20000, 20000, 4, 20000 - 80},    // the limit equal to the cap asked
        {20000, 1048576, 4, 20000},       // a high hard limit: the cap as asked
        {20000, 60, 1, 0},                // not even room for the server itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerOptions::connectionCap(c.asked, c.openFiles, c.storeThreads), c.cap) << c.openFiles;
    }
    // Channels leave a tenth (at least 16, or half of a tiny cap) to logins and health checks.
    EXPECT_EQ(ServerOptions::channelCap(20000), 18000u);
    EXPECT_EQ(ServerOptions::channelCap(100), 84u);
    EXPECT_EQ(ServerOptions::channelCap(10), 5u);
}

TEST(ServerOptions, ReadsTheCommandLine) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        uint16_t port;
        const char* db;
    };
    // Port 0 is accepted while 65536 is refused, so the range has to be checked before the value
    // is narrowed to 16 bits, where 65536 would turn into 0. An option without its value and an
    // unknown option are errors as well.
    const std::vector<Case> cases = {
        {{}, true, 8080, "pendula.db"},
        {{"--port", "0"}, true, 0, "pendula.db"},
        {{"--port", "9000", "--db", "postgresql://u@127.0.0.1:5/x"},
         true,
         9000,
         "postgresql://u@127.0.0.1:5/x"},
        {{"--port", "65536"}, false, 0, ""},
        {{"--port", "-1"}, false, 0, ""},
        {{"--port"}, false, 0, ""},
        {{"--rate", "0"}, false, 0, ""},
        {{"--burst", "0.5"}, false, 0, ""},
        {{"--seed-levels", "0,x"}, false, 0, ""},
        {{"--max-per-address", "0"}, false, 0, ""},
        {{"--frobnicate"}, false, 0, ""},
    };
    for (const Case& c : cases) {
        // The program name comes first, as in main, and must not be taken for an option.
        std::vector<const char*> argv = {"pendula-server"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ServerOptions options;
        bool help = false;
        std::string error;
        const bool ok =
            ServerOptions::parse(static_cast<int>(argv.size()), argv.data(), options, help, error);
        EXPECT_EQ(ok, c.ok) << (c.args.empty() ? "" : c.args[0]);
        if (!ok) {
            EXPECT_FALSE(error.empty());
            // After a failure only the error text counts; the options are not looked at.
            continue;
        }
        EXPECT_EQ(options.port, c.port);
        EXPECT_EQ(options.database, c.db);
        // No case sets the bind address, so the default must be loopback each time.
        EXPECT_EQ(options.bind, "127.0.0.1");
    }
    const char* argv[] = {"pendula-server", "--seed-levels", "2,0", "--replace-seeds", "--help"};
    ServerOptions options;
    bool help = false;
    std::string error;
    ASSERT_TRUE(ServerOptions::parse(5, argv, options, help, error));
    // Asking for help is not an error: parse succeeds and reports it through its own flag.
    EXPECT_TRUE(help);
}

TEST(PostgresConnection, NumbersPlaceholdersOutsideQuotes) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT ? , ?", "SELECT $1 , $2"},
        {"SELECT '?' || ?", "SELECT '?' || $1"},
        {"UPDATE t SET \"a?\" = ? WHERE b = ?", "UPDATE t SET \"a?\" = $1 WHERE b = $2"},
        {"SELECT 1", "SELECT 1"},
    };
    // A question mark inside quotes is neither replaced nor counted. In the third case the first
    // one belongs to a column name, so the next gets $1 and not $2.
    for (const auto& c : cases) EXPECT_EQ(PostgresConnection::numberPlaceholders(c.first), c.second);
}

// A batch where one task fails keeps the others: each task has its own savepoint and the batch one commit.
TEST_F(ProtocolFixture, WorkerUndoesOnlyTheFailingTaskOfABatch) {
    StoreWorker worker(*processor, 16);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::vector<std::promise<bool>> done(4);
    std::atomic<int> forgotten{0};
    auto insert = [&](int index, bool fail) {
        StoreWorker::Task task;
        task.work = [index, fail, opened](CommandProcessor& p) {
            opened.wait();
            p.store().connection().execute("CREATE TABLE IF NOT EXISTS probe (n INTEGER)");
            p.store().connection().execute("INSERT INTO probe (n) VALUES (?)", {int64_t(index)});
            return !fail;
        };
        task.retry = [&forgotten]() { ++forgotten; };
        task.done = [&done, index](bool committed) { done[size_t(index)].set_value(committed); };
        ASSERT_TRUE(worker.submit(std::move(task)));
    };
    insert(0, false);
    insert(1, true);
    insert(2, false);
    insert(3, false);
    gate.set_value();
    for (auto& d : done) EXPECT_TRUE(d.get_future().get());
    worker.stop();
    SqlResult rows = db->execute("SELECT n FROM probe ORDER BY n");
    ASSERT_TRUE(rows.ok);
    std::vector<std::string> kept;
    for (const SqlRow& row : rows.rows) kept.push_back(*row[0]);
    EXPECT_EQ(kept, (std::vector<std::string>{"0", "2", "3"}));
    // A task runs twice only when its pipelined batch failed (PostgreSQL); SQLite runs every batch once,
    // so nothing a task kept is forgotten (a channel keeps the account it proved).
    if (std::getenv("PENDULA_TEST_POSTGRES"))
        EXPECT_GE(forgotten.load(), 1);
    else
        EXPECT_EQ(forgotten.load(), 0);
    StoreWorker::Task late;
    late.work = [](CommandProcessor&) { return true; };
    EXPECT_FALSE(worker.submit(std::move(late)));
}

TEST(SeedRuns, ScriptedRunsAreValidMirroredFinishedRaces) {
    for (int level : {0, 1, 2, 11}) {
        const SeedRecord seed = SeedRuns::make(level, "");
        EXPECT_EQ(seed.level, level);
        EXPECT_EQ(seed.score, 3);
        // A finished race has to end before the 180 s clock does, and the scripted ones may not be
        // faster than a minute.
        EXPECT_GT(seed.timeMs, 60000);
        EXPECT_LT(seed.timeMs, 180000);
        // checkRun returns the reason for a refusal, so an empty text means that the run passes.
        EXPECT_EQ(RunValidator().checkRun(seed.world, level, seed.score, seed.timeMs), "");
        StampData* run = StampData::create();
        run->fromJsonText(seed.world);
        EXPECT_GT(run->getStateStamps().size(), 100u);
        EXPECT_GT(run->getRopeStamps().size(), 10u);
        // Looks at the last letter only, which fits both forms used for stars in these tests,
        // "star_0_B" and plain "B".
        for (const auto& star : run->getStarStamps()) EXPECT_EQ(star.name.back(), 'B');
    }
    // The script depends on the level; a run shared by all levels would pass every check above.
    EXPECT_NE(SeedRuns::scriptedRun(0), SeedRuns::scriptedRun(1));
    // A plain TEST has no fixture TearDown to drain the pool for it.
    engine::AutoreleasePool::shared().drain();
}

// A stored run is packed several times smaller and reads back exactly; a row of an older server (the plain
// text) reads as it is; a damaged packed value reads as nothing, not as garbage.
TEST(Replies, TextWrittenAnswersAreTheRecordsOwnText) {
    engine::AutoreleasePool::ThreadScope pool;
    // Profiles as the server stores them: a new one, one with gold, rings, skins and a name to escape.
    UserData* fresh = UserData::create();
    UserData* rich = UserData::create();
    rich->setName("Am\u00e9lie \"\\ <b>");
    rich->setObjectId("0123456789abcdef0123456789abcdef");
    rich->setUpdated("1700000000000.7");
    rich->setRating(1234);
    rich->setMoney(99);
    rich->setSkin(3);
    rich->setRings(2, 17);
    engine::Dictionary* skins = engine::Dictionary::create();
    skins->setObject(engine::Bool::create(true), "0");
    skins->setObject(engine::Bool::create(false), "3");
    rich->setSkins(skins);
    for (UserData* profile : {fresh, rich}) {
        const std::string stored = profile->toJsonText();
        for (int id : {1999, 1280, 1281})
            EXPECT_EQ(Replies::profileEnvelope(id, stored), Replies::envelopeWithProfile(id, stored)->toJsonText())
                << stored;
    }

    // Boards: the level's and the rating board, with and without rows and run ids.
    const std::vector<Replies::BoardRow> rows = {
        {9800, 30, 1, "00112233445566778899aabbccddeeff", Replies::publicProfileText(rich->toJsonText())},
        {12000, 0, 2, "", Replies::publicProfileText(fresh->toJsonText())},
    };
    for (int level : {0, 7, -1}) {
        for (size_t count : {size_t(0), size_t(1), rows.size()}) {
            CmdData* answer = CmdData::create();
            answer->setCommand_id(1103);
            for (size_t i = 0; i < count; ++i) {
                UserTopRatingData* row = UserTopRatingData::create();
                row->setLevel(level);
                if (level >= 0) row->setTime(rows[i].time);
                row->setRating(rows[i].rating);
                row->setPlace(rows[i].place);
                row->setLastPlace(41);
                row->setWorldDataId(rows[i].worldDataId);
                row->setUserData(Replies::publicProfile(rows[i].publicProfile));
                answer->addTopRatingData(row);
            }
            const std::vector<Replies::BoardRow> some(rows.begin(), rows.begin() + count);
            EXPECT_EQ(Replies::boardEnvelope(level, 41, some), answer->toJsonText()) << level << " " << count;
        }
    }
}

TEST(RunText, PacksAndUnpacksAndReadsOldRows) {
    StampData* recorded = StampData::create();
    for (int i = 0; i < 600; ++i)
        recorded->addStateStamp(0.1f * i, b2Vec2(0.01f * i, 1.0f + 0.02f * (i % 40)), b2Vec2(0.3f, -0.1f), 0.5f);
    recorded->addStarStamp(1.0f, StampData::StarStamp::Grabbed, "star\"\\}}\n\x01\xD0\xB6A");
    const std::string run = recorded->toJsonText();
    const std::string packed = RunText::pack(run);
    EXPECT_LT(packed.size() * 2, run.size());
    // What older servers stored: the text compressed behind "z1:", or the plain text.
    const std::string older = "z1:" + engine::Base64::encode(ReplyCompression::compress(run, 1));
    for (const std::string& text : {run, std::string("{}"), std::string("}}"), std::string(70000, '"')}) {
        SCOPED_TRACE(text.substr(0, 16));
        EXPECT_EQ(RunText::unpack(RunText::pack(text)), text);
    }
    EXPECT_EQ(RunText::unpack(older), run);
    EXPECT_EQ(RunText::unpack(run), run);
    EXPECT_EQ(RunText::unpack("{}"), "{}");
    EXPECT_FALSE(RunText::ending(older).has_value());
    EXPECT_FALSE(RunText::ending(run).has_value());
    // One byte of the compressed run changed, or its stated length.
    std::string bytes = *engine::Base64::decode(std::string_view(packed).substr(3));
    std::string changed = bytes;
    changed[changed.size() / 2] ^= 0x10;
    std::string longer = bytes;
    longer[7] ^= 0x01;
    for (const std::string& damaged :
         {packed.substr(0, packed.size() / 2), std::string("z1:!!!!"), std::string("z2:!!!!"),
          std::string("z1:") + engine::Base64::encode("not zlib"), std::string("z2:") + engine::Base64::encode("short"),
          "z2:" + engine::Base64::encode(changed), "z2:" + engine::Base64::encode(longer)}) {
        EXPECT_FALSE(RunText::unpack(damaged).has_value()) << damaged.substr(0, 16);
    }
    engine::AutoreleasePool::shared().drain();
}

// A reply that hands out a stored run is joined from its head and the run's bytes compressed when it was
// stored: one zlib stream, as zlib and the server's reader take it, holding the envelope the records write.
TEST(RunText, JoinedRepliesAreTheEnvelopesTheRecordsWrite) {
    StampData* recorded = StampData::create();
    for (int i = 0; i < 3000; ++i) recorded->addRopeStamp(0.05f * i, b2Vec2(0.5f, 2.0f), b2Vec2(-1.0f, 9.5f));
    recorded->addStarStamp(2.0f, StampData::StarStamp::Scored, "0");
    const std::string profile =
        R"({"objectId":"p1","name":"Ann \"the\" \\ swinger","rating":1200,"money":99,"skin":3})";
    // Run texts, and the JSON string a client wrote each as (empty: as the server writes it).
    const std::pair<std::string, std::string> runs[] = {{recorded->toJsonText(), ""},
                                                        {"{}", ""},
                                                        {std::string(70000, 'x') + "\u00e9\"\\", ""},
                                                        {"{/}", R"("\u007b\/}")"}};
    for (const auto& [text, quoted] : runs) {
        for (const std::string& runId : {std::string("r1"), std::string()}) {
            for (int32_t id : {wireId(CommandId::MatchFound), wireId(CommandId::HeldRunFound)}) {
                SCOPED_TRACE(std::to_string(id) + " " + runId + " " + std::to_string(text.size()));
                auto run = std::make_shared<RunRecord>();
                run->runId = runId;
                run->timeMs = 61000;
                run->score = 2;
                run->rating = 1180;
                run->version = 1;
                run->world = RunText::pack(text, quoted);
                EXPECT_EQ(RunText::unpack(run->world), text);
                const auto join = RunText::joiner(id, 4, run, profile);
                ASSERT_TRUE(join);
                const std::string bytes = join();
                std::string inflated;
                ASSERT_EQ(MessageCodec::inflate(bytes.data(), bytes.size(), 1 << 20, inflated),
                          MessageCodec::Refusal::None);
                EXPECT_EQ(ZlibText::inflate(bytes.data(), bytes.size()), inflated);
                // The envelope the records write for the same run.
                UserWorldData* world = UserWorldData::create();
                world->setLevel(4);
                world->setTime(run->timeMs);
                world->setScore(run->score);
                world->setRating(run->rating);
                world->setVersion(run->version);
                world->setWorldDataJson(text);
                world->setObjectId(runId);
                world->setUserData(Replies::publicProfile(profile));
                CmdData* expected = CmdData::create();
                expected->setCommand_id(id);
                expected->setWorldData(world);
                CmdData* read = CmdData::create();
                ASSERT_TRUE(read->fromJsonString(inflated));
                EXPECT_EQ(read->toJsonText(), expected->toJsonText());
            }
        }
    }
    auto older = std::make_shared<RunRecord>();
    older->world = "z1:" + engine::Base64::encode(ReplyCompression::compress("{}", 1));
    EXPECT_FALSE(RunText::joiner(wireId(CommandId::MatchFound), 1, older, profile));
    engine::AutoreleasePool::shared().drain();
}

// An envelope is read in one pass: the document is the envelope's own without the run text, and the run is
// the one the records would read (the first "worldDataJson" of the first "userWorldData"), read as a run.
TEST(EnvelopeReader, ReadsTheRunOnTheWayAndTheRestAsItsDocument) {
    const std::string run = R"({\"version\":1,\"stateStamps\":[1,2,3,4,5,6]})";
    struct Case {
        std::string text;
        bool parses;
        // The run text taken ("-" for none), and whether it was read as a run.
        std::string taken;
        bool read;
    };
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const Case cases[] = {
        {R"({"command_id":1102,"userWorldData":{"level":1,"worldDataJson":")" + run + R"("}})", true,
         R"({"version":1,"stateStamps":[1,2,3,4,5,6]})", true},
        {R"({"userWorldData":{"worldDataJson":"{\"version\":1}","worldDataJson":"{\"version\":2}"}})", true,
         R"({"version":1})", true},
        {R"({"userWorldData":{"worldDataJson":7,"worldDataJson":"{\"version\":2}"}})", true, "-", false},
        {R"({"userWorldData":{"level":1},"userWorldData":{"worldDataJson":"{}"}})", true, "-", false},
        {R"({"userWorldData":[{"worldDataJson":"{}"}],"worldDataJson":"{}"})", true, "-", false},
        {R"({"userWorldData":{"userData":{"worldDataJson":"{}"},"worldDataJson":"\u007b\"version\":1}"}})", true,
         R"({"version":1})", true},
        {R"({"userWorldData":{"worldDataJson":"{\"version\":1,\"x\":\"\u0000\"}"}})", true,
         std::string("{\"version\":1,\"x\":\"\0\"}", 21), false},
        {R"({"userWorldData":{"worldDataJson":"{\"version\":1,\"pad\":\")" + std::string(200, 'p') + R"(\"}"}})",
         true, R"({"version":1,"pad":")" + std::string(200, 'p') + R"("})", false},
        {R"({"userWorldData":{"worldDataJson":"[1]"}})", true, "[1]", true},
        {"\xEF\xBB\xBF" R"({"userWorldData":{"worldDataJson":"[1]"}})", true, "[1]", true},
        {R"({"userWorldData":{"worldDataJson":"{\"version\":1}"}} trailing)", false, "-", false},
        {R"({"userWorldData":{"worldDataJson":"{\"version\":1}"},"deep":)" + deep + "}", false, "-", false},
        {"", false, "-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        rapidjson::Document document;
        EnvelopeRun taken;
        ASSERT_EQ(EnvelopeReader::read(c.text, document, 100, taken), c.parses);
        EXPECT_EQ(taken.found ? taken.text : "-", c.taken);
        EXPECT_EQ(taken.stamps != nullptr, c.read);
        if (taken.found) {
            // The run's string as the envelope has it, which reads as the run.
            EXPECT_NE(c.text.find(taken.quoted), std::string::npos);
            rapidjson::Document quoted;
            quoted.Parse(taken.quoted.data(), taken.quoted.size());
            ASSERT_TRUE(quoted.IsString()) << taken.quoted;
            EXPECT_EQ(std::string(quoted.GetString(), quoted.GetStringLength()), taken.text);
        }
        if (!c.parses) {
            EXPECT_TRUE(document.IsNull());
            continue;
        }
        // The same document as a parse of the whole text with the taken run's member emptied (as texts:
        // members of one name compare in order).
        rapidjson::Document whole;
        ASSERT_TRUE(JsonSupport::parse(whole, c.text));
        if (taken.found) {
            rapidjson::Value& world = whole["userWorldData"];
            world.FindMember("worldDataJson")->value.SetString("");
        }
        EXPECT_EQ(JsonSupport::toText(document), JsonSupport::toText(whole));
        if (taken.stamps) {
            StampData* expected = StampData::create();
            EXPECT_EQ(taken.readable, expected->fromJsonText(c.taken));
            EXPECT_EQ(taken.stamps->toJsonText(), expected->toJsonText());
            EXPECT_EQ(taken.stamps->getVersion(), expected->getVersion());
        }
    }
    engine::AutoreleasePool::shared().drain();
}

// The log of a database file is copied into the file by the connection's own checkpoint thread while
// commits go on, and the log starts over instead of growing without end; nothing committed is lost.
TEST(SqliteConnection, CopiesTheLogIntoTheFileBehindTheCommits) {
    // The process id keeps test processes that run at the same time out of each other's files.
    const std::string dir = testing::TempDir() + "wal" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/store.db";
    const std::string row(2000, 'r');
    const int perCommit = 1000;  // about 500 pages of the log per commit
    auto commitRows = [&](SqlConnection& db, int commits) {
        for (int c = 0; c < commits; ++c) {
            ASSERT_TRUE(db.begin());
            for (int i = 0; i < perCommit; ++i) ASSERT_TRUE(db.execute("INSERT INTO t (v) VALUES (?)", {row}).ok);
            ASSERT_TRUE(db.commit());
        }
    };
    std::string error;
    {
        // Lives only in this block, so the connection is closed before the file is opened again
        // below.
        auto db = SqliteConnection::open(path, error);
        ASSERT_TRUE(db) << error;
        ASSERT_TRUE(db->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)").ok);
        // Past the checkpoint threshold but short of the one where a commit copies the log itself.
        commitRows(*db, 3);
        // Three commits write about 6 MB, first into the log. The main file grows only once the
        // log is copied, which happens on another thread, so this waits for 4 MiB, up to 200 times
        // 50 ms or 10 s.
        for (int i = 0; i < 200 && std::filesystem::file_size(path) < 4u << 20; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_GE(std::filesystem::file_size(path), 4u << 20) << "the checkpoint thread copied nothing";
        commitRows(*db, 40);
        // Forty commits write about 80 MB to the log, so it can stay under 32 MiB only if its
        // space is used again.
        EXPECT_LT(std::filesystem::file_size(path + "-wal"), 32u << 20);
    }
    auto reopened = SqliteConnection::open(path, error);
    ASSERT_TRUE(reopened) << error;
    // 3 + 40 commits of 1000 rows: all 43000 must be there, whether they came from the file or
    // from the log.
    EXPECT_EQ(reopened->execute("SELECT COUNT(*) FROM t").scalar(), 43 * perCommit);
    // Closes the database before its directory is deleted.
    reopened.reset();
    std::filesystem::remove_all(dir);
}

TEST(SeedRuns, RecordedRunsInTheSeedDirectoryWin) {
    const std::string dir = testing::TempDir() + "seeds" + std::to_string(::getpid());
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    StampData* recorded = StampData::create();
    recorded->addStateStamp(0.0f, b2Vec2(1, 1), b2Vec2(0, 0), 0.0f);
    for (int i = 1; i <= 3; ++i) {
        recorded->addStarStamp(10.0f * i - 5.0f, StampData::StarStamp::Grabbed, "star_0_B");
        recorded->addStarStamp(10.0f * i, StampData::StarStamp::Scored, "B");
    }
    const std::string text = recorded->toJsonText();
    std::ofstream(dir + "/seed_0.json") << text;
    const std::string packed = ZlibText::compress(text, 9);
    std::ofstream(dir + "/seed_1.json", std::ios::binary) << packed;
    std::ofstream(dir + "/seed_2.json") << "{\"version\":1,\"starStamps\":[500,2,\"B\"]}";

    const SeedRecord plain = SeedRuns::make(0, dir);
    EXPECT_EQ(plain.world, text);
    EXPECT_EQ(plain.score, 3);
    EXPECT_EQ(plain.timeMs, 30000);
    EXPECT_EQ(SeedRuns::make(1, dir).world, text);
    // A recorded run that fails the checks falls back to the scripted one.
    EXPECT_EQ(SeedRuns::make(2, dir).world, SeedRuns::scriptedRun(2));
    EXPECT_EQ(SeedRuns::make(3, dir).world, SeedRuns::scriptedRun(3));
    engine::AutoreleasePool::shared().drain();
    std::filesystem::remove_all(dir);
}

TEST(SeedRuns, ShippedRecordedRunsAreUsedForEveryDefaultLevel) {
    for (int level : SeedRuns::defaultLevels()) {
        const std::string path = std::string(PENDULA_SEED_DIR) + "/seed_" + std::to_string(level) + ".json";
        std::ifstream file(path);
        ASSERT_TRUE(file) << path;
        // The extra parentheses around the first iterator keep this line from being read as a
        // function declaration.
        const std::string recorded((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const SeedRecord seed = SeedRuns::make(level, PENDULA_SEED_DIR);
        // The scripted run would also score 3, so only the exact text proves that the recording
        // was used. It also means that the shipped files must be plain text, since a compressed
        // one would not match.
        EXPECT_EQ(seed.world, recorded) << path;
        EXPECT_EQ(seed.score, 3) << path;
        // Within the bounds of the level scenes the server ships, too.
        std::string error;
        RunLimits shipped;
        shipped.levels = RunValidator::loadLevels(PENDULA_LEVEL_DIR, shipped.maxLevel, error);
        EXPECT_EQ(error, "");
        // Checked again with the bounds of the shipped levels, which the default limits used in
        // the scripted test do not include.
        EXPECT_EQ(RunValidator(shipped).checkRun(seed.world, level, seed.score, seed.timeMs), "") << path;
        StampData* run = StampData::create();
        run->fromJsonText(seed.world);
        for (const auto& star : run->getStarStamps()) EXPECT_EQ(star.name.back(), 'B') << path;
    }
    engine::AutoreleasePool::shared().drain();
}

TEST_F(ProtocolFixture, PlantingKeepsExistingSeedsUnlessReplacing) {
    std::string error;
    // Marks the seed that SetUp planted, so that keeping it and planting it anew can be told
    // apart.
    ASSERT_TRUE(db->execute("UPDATE level_seeds SET name = 'kept' WHERE level = 0").ok);
    // Levels 0 and 1 already have seeds and level 5 has none, so one call covers both keeping and
    // adding.
    ASSERT_TRUE(SeedRuns::plant(*store, {0, 1, 5}, "", false, error)) << error;
    std::optional<SeedRecord> seed;
    ASSERT_TRUE(store->findSeed(0, 0, seed));
    EXPECT_EQ(seed->name, "kept");
    ASSERT_TRUE(store->findSeed(5, 0, seed));
    EXPECT_TRUE(seed.has_value());
    // With replacing turned on, the marked row is overwritten and the usual name comes back.
    ASSERT_TRUE(SeedRuns::plant(*store, {0}, "", true, error)) << error;
    ASSERT_TRUE(store->findSeed(0, 0, seed));
    EXPECT_EQ(seed->name, "Pendula");
}

}  // namespace
