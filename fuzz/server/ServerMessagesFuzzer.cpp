// Feeds arbitrary bytes to the server's message handling, on a private in-memory database that every input
// leaves as it found it. The first byte picks the way in:
//   0: a channel message as received (inflated as the server does: one whole zlib stream, capped; then
//      handled as an envelope);
//   1: an inflated envelope text;
//   2: an envelope text that gets a live login's proof fields, so that every command handler is reached;
//   3: the body of a login request.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/io/JsonDepth.h"
#include "server/pipeline/CommandProcessor.h"
#include "server/rules/AccessKeys.h"
#include "server/rules/MessageCodec.h"
#include "server/storage/ConnectionFactory.h"
#include "server/storage/SeedRuns.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"
#include "server/transport/ServerOptions.h"

namespace {

const char kAppId[] = "A02E3D0A-F36C-4D63-B201-D24F7682B27C";
const char kSecret[] = "C3575FF3-E3C1-46C7-AFE2-D774B3800D55";
const char kShared[] = "gnUUH-rimS-b3hn";

struct Harness {
    Harness() {
        engine::setLogSink([](const std::string&) {});
        std::string error;
        db = ConnectionFactory::open(":memory:", error);
        store = std::make_unique<Store>(*db);
        store->migrate(error);
        SeedRuns::plant(*store, {0, 1, 2}, "", false, error);
        processor = std::make_unique<CommandProcessor>(*store, AccessKeys(kAppId, kSecret, kShared));
        const std::string hash = std::string("\"cmdHash\":\"abcdefgh:") + kShared + "\"";
        rapidjson::Document reply;
        reply.Parse(processor->login(kAppId, kSecret, "{\"uid\":\"-1\"," + hash + "}").body.c_str());
        uid = reply["uid"].GetString();
        reply.Parse(processor->login(kAppId, kSecret, "{\"uid\":\"" + uid + "\"," + hash + "}").body.c_str());
        token = reply["token"].GetString();
        engine::AutoreleasePool::shared().drain();
    }

    std::unique_ptr<SqlConnection> db;
    std::unique_ptr<Store> store;
    std::unique_ptr<CommandProcessor> processor;
    std::string uid;
    std::string token;
    ServerOptions limits;
};

// `text` with the proof fields of the live login, when it is a JSON object; otherwise as it is.
std::string withLogin(const std::string& text, const Harness& h) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    // Too deep to write back: handed on as it is (the server refuses it on its own).
    if (document.HasParseError() || !document.IsObject() ||
        !engine::jsonDepthWithin(document, engine::kMaxJsonDepth))
        return text;
    auto& a = document.GetAllocator();
    for (const char* key : {"uid", "token", "cmdHash"}) document.RemoveMember(key);
    document.AddMember("uid", rapidjson::Value(h.uid.c_str(), a), a);
    document.AddMember("token", rapidjson::Value(h.token.c_str(), a), a);
    document.AddMember("cmdHash", rapidjson::Value((std::string("zzzzzzzz:") + kShared).c_str(), a), a);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    if (size == 0) return 0;
    const int mode = data[0] % 4;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    ChannelState channel;
    h.db->begin();
    switch (mode) {
        case 0: {
            if (input.size() > h.limits.maxCompressedBytes) break;
            std::string text;
            if (MessageCodec::inflate(input.data(), input.size(), h.limits.maxInflatedBytes, text) ==
                MessageCodec::Refusal::None)
                h.processor->envelope(channel, text, "fuzz");
            break;
        }
        case 1:
            h.processor->envelope(channel, input, "fuzz");
            break;
        case 2:
            h.processor->envelope(channel, withLogin(input, h), "fuzz");
            break;
        default:
            h.processor->login(kAppId, kSecret, input);
            break;
    }
    h.db->rollback();
    engine::AutoreleasePool::shared().drain();
    return 0;
}
