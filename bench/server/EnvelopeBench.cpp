// The cost of one envelope through the protocol on an in-memory database, from the inflated text to the
// built replies: a player's get-all, and a 1280 whose "skins" object holds 110,000 keys (243 KB), which the
// caps refuse right after the parse. Compare the two in one run (the machine is shared).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/base/Ref.h"
#include "game/online/JsonSupport.h"
#include "server/AccessKeys.h"
#include "server/CommandProcessor.h"
#include "server/SqlConnection.h"
#include "server/Store.h"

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
        db = SqlConnection::open(":memory:", error);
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

BENCHMARK(GoodGetAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(HostileSkins1280)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
