// The cost of one envelope through the protocol on an in-memory database, from the inflated text to the
// built replies: a player's get-all, and a 1280 whose "skins" object holds 110,000 keys (243 KB), which the
// caps refuse before it is parsed. Compare the two in one run (the machine is shared). And the cost of
// reading a profile with many skins, by their number.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Values.h"
#include "protocol/JsonSupport.h"
#include "protocol/UserData.h"
#include "server/pipeline/CommandProcessor.h"
#include "server/rules/AccessKeys.h"
#include "server/storage/ConnectionFactory.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

namespace {

const char kAppId[] = "A02E3D0A-F36C-4D63-B201-D24F7682B27C";
const char kSecret[] = "C3575FF3-E3C1-46C7-AFE2-D774B3800D55";
const char kShared[] = "gnUUH-rimS-b3hn";

std::string member(const std::string& json, const char* key) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    return document.IsObject() && document.HasMember(key) ? document[key].GetString() : "";
}

struct Server {
    Server() {
        std::string error;
        db = ConnectionFactory::open(":memory:", error);
        store = std::make_unique<Store>(*db);
        store->migrate(error);
        processor = std::make_unique<CommandProcessor>(*store, AccessKeys(kAppId, kSecret, kShared));
        const std::string body = std::string("{\"uid\":\"-1\", \"cmdHash\":\"Ab12Cd34:") + kShared + "\"}";
        uid = member(processor->login(kAppId, kSecret, body).body, "uid");
        token = member(processor->login(kAppId, kSecret,
                                        "{\"uid\":\"" + uid + "\", \"cmdHash\":\"Ab12Cd34:" + kShared + "\"}")
                           .body,
                       "token");
    }
    std::string proof() const {
        return std::string("\"cmdHash\":\"abcd1234:") + kShared + "\",\"uid\":\"" + uid + "\",\"token\":\"" +
               token + "\"";
    }
    std::unique_ptr<SqlConnection> db;
    std::unique_ptr<Store> store;
    std::unique_ptr<CommandProcessor> processor;
    std::string uid, token;
    ChannelState channel;
};

void run(benchmark::State& state, const std::string& text, Server& server) {
    size_t replies = 0;
    for (auto _ : state) {
        ChannelReply reply = server.processor->envelope(server.channel, text, "bench");
        replies += reply.messages.size();
        engine::AutoreleasePool::shared().drain();
    }
    state.counters["replies"] = static_cast<double>(replies) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void GoodGetAll(benchmark::State& state) {
    Server server;
    run(state, "{\"command_id\":1000," + server.proof() + "}", server);
}

void HostileSkins1280(benchmark::State& state) {
    Server server;
    std::string text = "{\"command_id\":1280," + server.proof() + ",\"userData\":{\"skins\":{";
    for (int i = 0; i < 110000; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":true";
    text += "}}}";
    run(state, text, server);
}

// A profile with N skins read into the record (a dictionary insert per skin): linear in N, not quadratic.
void ProfileWithSkins(benchmark::State& state) {
    std::string text = "{\"skins\":{";
    for (int64_t i = 0; i < state.range(0); ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":true";
    text += "}}";
    for (auto _ : state) {
        UserData* profile = UserData::create();
        profile->fromJsonString(text);
        benchmark::DoNotOptimize(profile->getSkins()->count());
        engine::AutoreleasePool::shared().drain();
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(GoodGetAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProfileWithSkins)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(HostileSkins1280)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
