// The parts that let the server use every core: per-thread autorelease pools, the compressed-reply cache
// and its keys, whole-buffer compression, the store worker's queues, and the I/O thread count.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ProtocolFixture.h"
#include "engine/base/Ref.h"
#include "protocol/LevelManifest.h"
#include "protocol/ZlibText.h"
#include "server/pipeline/ReplyCache.h"
#include "server/pipeline/ReplyCompression.h"
#include "server/pipeline/StoreWorker.h"
#include "server/rules/MessageCodec.h"
#include "server/storage/ConnectionFactory.h"
#include "server/transport/GameServer.h"

namespace {

class Probe : public engine::Ref {
public:
    explicit Probe(std::atomic<int>& alive) : _alive(alive) { ++_alive; }
    ~Probe() override { --_alive; }

private:
    std::atomic<int>& _alive;
};

ReplyCache::Bytes bytes(size_t size, char fill = 'x') {
    return std::make_shared<const std::string>(size, fill);
}

}  // namespace

TEST(ThreadPool, AWorkerThreadsAutoreleasesStayInItsOwnPoolUntilItsScopeEnds) {
    std::atomic<int> alive{0};
    const size_t mainBefore = engine::AutoreleasePool::shared().size();
    std::atomic<bool> inOwnPool{false};
    std::thread worker([&]() {
        engine::AutoreleasePool::ThreadScope scope;
        for (int i = 0; i < 3; ++i) (new Probe(alive))->autorelease();
        inOwnPool = engine::AutoreleasePool::shared().size() == 3;
        // Drained objects die at once; one autoreleased after the drain waits for the scope's end.
        engine::AutoreleasePool::shared().drain();
        EXPECT_EQ(alive, 0);
        (new Probe(alive))->autorelease();
    });
    worker.join();
    EXPECT_TRUE(inOwnPool);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(engine::AutoreleasePool::shared().size(), mainBefore);
}

TEST(ReplyCache, KeepsTheMostRecentlyUsedWithinItsBound) {
    // Each entry costs its key (2 bytes) and its reply.
    ReplyCache cache(300);
    cache.put("r1", bytes(98));
    cache.put("r2", bytes(98));
    cache.put("r3", bytes(98));
    EXPECT_EQ(cache.bytes(), 300u);
    ASSERT_TRUE(cache.find("r1"));  // now the most recently used
    cache.put("r4", bytes(98));     // r2 goes: the least recently used
    EXPECT_TRUE(cache.find("r1"));
    EXPECT_FALSE(cache.find("r2"));
    EXPECT_TRUE(cache.find("r3"));
    EXPECT_TRUE(cache.find("r4"));
    EXPECT_LE(cache.bytes(), 300u);

    // Replacing an entry counts its new size only; one larger than the bound is not kept and leaves
    // nothing of the old one under its key.
    cache.put("r3", bytes(10, 'y'));
    EXPECT_EQ(*cache.find("r3"), std::string(10, 'y'));
    EXPECT_EQ(cache.bytes(), 100u + 100u + 12u);
    cache.put("r4", bytes(1000));
    EXPECT_FALSE(cache.find("r4"));
    EXPECT_EQ(cache.bytes(), 100u + 12u);
    EXPECT_EQ(cache.size(), 2u);

    ReplyCache none(0);
    none.put("r1", bytes(1));
    EXPECT_FALSE(none.find("r1"));
}

TEST(ReplyCache, ManyThreadsShareItSafely) {
    ReplyCache cache(64 * 1024);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < 2000; ++i) {
                const std::string key = "run:" + std::to_string((i * 7 + t) % 300);
                if (auto kept = cache.find(key)) {
                    if (*kept != key + std::string(200, '.')) ++wrong;
                } else {
                    cache.put(key, std::make_shared<const std::string>(key + std::string(200, '.')));
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(cache.bytes(), 64u * 1024u);
}

TEST(ReplyCompression, EveryLevelMakesOneZlibStreamTheClientInflates) {
    std::string text = "{\"command_id\":2102,\"userWorldData\":{\"worldDataJson\":\"";
    for (int i = 0; i < 4000; ++i) text += "[" + std::to_string(i % 97) + ",0.25,-1.5],";
    text += "\"}}";
    for (int level : {0, 1, 6, 9, 12}) {
        const std::string packed = ReplyCompression::compress(text, level);
        ASSERT_FALSE(packed.empty()) << level;
        EXPECT_EQ(ZlibText::inflate(packed.data(), packed.size()), text) << level;
        if (level > 0) {
            EXPECT_LT(packed.size(), text.size() / 4) << level;
        }
    }
    EXPECT_EQ(ZlibText::inflate(ReplyCompression::compress("", 1).data(),
                                       ReplyCompression::compress("", 1).size()),
              "");
    // Short replies go stored at any level: the text, a stored block's five bytes, the header and the
    // checksum. A stored stream longer than one block holds several.
    for (const std::string& small : {std::string(), std::string(300, 'a'), text.substr(0, 1023)}) {
        for (int level : {0, 1, 9}) {
            const std::string packed = ReplyCompression::compress(small, level);
            EXPECT_EQ(packed.size(), small.size() + 11) << level;
            EXPECT_EQ(ZlibText::inflate(packed.data(), packed.size()), small) << level;
        }
    }
    const std::string large = ReplyCompression::stored(text + text);
    ASSERT_GT(text.size() * 2, 65535u);
    std::string inflated;
    EXPECT_EQ(MessageCodec::inflate(large.data(), large.size(), 1 << 20, inflated), MessageCodec::Refusal::None);
    EXPECT_EQ(inflated, text + text);
}

TEST(StoreWorkerLanes, EachQueueKeepsItsOrderAndEveryTaskIsAnsweredAfterItsCommit) {
    std::string error;
    std::vector<std::unique_ptr<SqlConnection>> connections;
    std::vector<std::unique_ptr<Store>> stores;
    std::vector<std::unique_ptr<CommandProcessor>> processors;
    std::vector<CommandProcessor*> lanes;
    for (int i = 0; i < 3; ++i) {
        connections.push_back(ConnectionFactory::open(":memory:", error));
        ASSERT_TRUE(connections.back()) << error;
        stores.push_back(std::make_unique<Store>(*connections.back()));
        ASSERT_TRUE(stores.back()->migrate(error)) << error;
        processors.push_back(std::make_unique<CommandProcessor>(
            *stores.back(), AccessKeys("A02E3D0A-F36C-4D63-B201-D24F7682B27C",
                                       "C3575FF3-E3C1-46C7-AFE2-D774B3800D55", "gnUUH-rimS-b3hn")));
        lanes.push_back(processors.back().get());
    }
    std::mutex mutex;
    std::vector<std::vector<int>> ran(3), answered(3);
    std::vector<std::vector<const CommandProcessor*>> on(3);
    {
        StoreWorker worker(lanes, 4);
        EXPECT_EQ(worker.threads(), 3u);
        for (int i = 0; i < 60; ++i) {
            const size_t lane = static_cast<size_t>(i % 3);
            StoreWorker::Task task;
            task.work = [&, i, lane](CommandProcessor& processor) {
                std::lock_guard<std::mutex> lock(mutex);
                ran[lane].push_back(i);
                on[lane].push_back(&processor);
                return true;
            };
            task.done = [&, i, lane](bool committed) {
                std::lock_guard<std::mutex> lock(mutex);
                if (committed) answered[lane].push_back(i);
            };
            ASSERT_TRUE(worker.submit(std::move(task), lane + 3));  // lanes wrap around
        }
        worker.stop();
        EXPECT_FALSE(worker.submit({}, 0));
    }
    for (size_t lane = 0; lane < 3; ++lane) {
        ASSERT_EQ(ran[lane].size(), 20u);
        EXPECT_EQ(answered[lane], ran[lane]);
        EXPECT_TRUE(std::is_sorted(ran[lane].begin(), ran[lane].end()));
        for (const CommandProcessor* processor : on[lane]) EXPECT_EQ(processor, lanes[lane]);
    }
}

TEST(IoThreads, TheOptionOrElseTheCoresTheProcessMayUse) {
    ServerOptions options;
    options.ioThreads = 3;
    EXPECT_EQ(GameServer::ioThreads(options), 3u);
    options.ioThreads = 0;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(GameServer::ioThreads(options), static_cast<size_t>(CPU_COUNT(&allowed)));
}

// The 2102 reply of a stored run is cached under a key: the same for every player who gets that run, and a
// new one once what others see of its owner changes, so that no one is handed a stale name.
// Three players; the owner's finished race is the one stored run of level 1.
class OpponentCacheKey : public ProtocolFixture {
protected:
    void SetUp() override {
        ProtocolFixture::SetUp();
        owner = registerPlayer();
        first = registerPlayer();
        second = registerPlayer();
        // Each has opened the levels asked about.
        setRating(owner, LevelManifest::shipped().openingRating(1));
        for (Player* asker : {&first, &second}) setRating(*asker, LevelManifest::shipped().openingRating(2));
        CmdData* run = envelope(owner, 1102);
        run->setWorldData(world(1, 3, 60000, 0, runText(3, 60000)));
        ASSERT_EQ(send(owner, run).size(), 1u);
    }

    Player owner;
    Player first;
    Player second;
};

TEST_F(OpponentCacheKey, IsSharedByAskersAndChangesWithTheOwnersProfile) {
    auto keyFor = [&](Player& asker) {
        CmdData* pvp = envelope(asker, 1101);
        pvp->setWorldData(world(1, 0, 0, 0, ""));
        ChannelReply reply = processor->execute(processor->prepare(pvp->toJsonText(), "test"), asker.channel,
                                                "test");
        EXPECT_EQ(reply.pending.size(), 1u);
        return reply.pending.empty() ? std::string() : reply.pending[0].cacheKey;
    };
    const std::string before = keyFor(first);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(keyFor(second), before);

    // What only the owner sees (a new revision of the stored profile) leaves the reply as it was.
    CmdData* update = envelope(owner, 1280);
    UserData* profile = UserData::create();
    profile->setObjectId(owner.objectId);
    update->setUserData(profile);
    ASSERT_EQ(send(owner, update).size(), 1u);
    EXPECT_EQ(keyFor(first), before);

    CmdData* rename = envelope(owner, 1281);
    UserData* wanted = UserData::create();
    wanted->setObjectId(owner.objectId);
    wanted->setName("Renamed Owner");
    rename->setUserData(wanted);
    ASSERT_EQ(send(owner, rename).size(), 1u);
    EXPECT_NE(keyFor(first), before);

    // Replies that depend on the asker are never cached.
    CmdData* hello = envelope(first, 1000);
    ChannelReply reply =
        processor->execute(processor->prepare(hello->toJsonText(), "test"), first.channel, "test");
    ASSERT_EQ(reply.pending.size(), 1u);
    EXPECT_TRUE(reply.pending[0].cacheKey.empty());
}

// Once the server keeps an opponent's compressed reply, the next asker gets those very bytes (the run is not
// read or built again) and reads the same envelope; for a stored run and for a seed run alike.
TEST_F(OpponentCacheKey, AKeptReplyIsHandedOutAsItIs) {
    ReplyCache replies(1 << 20);
    processor->setReplyCache(&replies);
    for (int level : {1, 2}) {
        SCOPED_TRACE(level == 1 ? "stored run" : "seed run");
        auto ask = [&](Player& asker) {
            CmdData* pvp = envelope(asker, 1101);
            pvp->setWorldData(world(level, 0, 0, 0, ""));
            return processor->execute(processor->prepare(pvp->toJsonText(), "test"), asker.channel, "test");
        };
        ChannelReply built = ask(first);
        ASSERT_EQ(built.pending.size(), 1u);
        ASSERT_FALSE(built.pending[0].ready);
        const std::string key = built.pending[0].cacheKey;
        // What the server keeps: the joined bytes where the reply is joined (a stored run), else its text
        // compressed.
        const std::string joined = built.pending[0].join ? built.pending[0].join() : std::string();
        EXPECT_EQ(joined.empty(), level == 2);
        auto bytes = std::make_shared<const std::string>(
            !joined.empty() ? joined : ReplyCompression::compress(built.pending[0].build(), 1));
        replies.put(key, bytes);
        CommandProcessor::finish(built);

        ChannelReply kept = ask(second);
        ASSERT_EQ(kept.pending.size(), 1u);
        EXPECT_EQ(kept.pending[0].ready, bytes);
        CommandProcessor::finish(kept);
        ASSERT_EQ(kept.messages.size(), 1u);
        EXPECT_EQ(kept.messages[0], built.messages[0]);
        EXPECT_NE(kept.messages[0].find("2102"), std::string::npos);
    }
}
