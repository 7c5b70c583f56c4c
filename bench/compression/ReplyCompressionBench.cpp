// What one 2102 reply (an opponent's recorded run, the shipped seed of level 0) costs to compress with zlib
// and with libdeflate at levels 1, 6 and 9, and how large it comes out ("bytes"). Compare within one run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/base/Ref.h"
#include "protocol/CmdData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"
#include "protocol/ZlibText.h"
#include "server/pipeline/ReplyCompression.h"

namespace {

// The text is built once, on the first call, and the reference stays good for the rest of the
// process, so both compressors pack the same bytes at each level.
const std::string& reply() {
    static const std::string text = []() {
        std::ifstream file(std::string(PENDULA_SEED_DIR) + "/seed_0.json", std::ios::binary);
        std::stringstream run;
        run << file.rdbuf();
        std::string world = run.str();
        // A first byte other than '{' marks the seed as packed, and it is inflated here. The empty
        // test comes first so that world[0] is not read as a character when the file could not be
        // opened.
        if (!world.empty() && world[0] != '{') world = ZlibText::inflate(world.data(), world.size());
        UserWorldData* data = UserWorldData::create();
        data->setLevel(0);
        data->setScore(3);
        data->setTime(61000);
        data->setVersion(1);
        data->setWorldDataJson(world);
        data->setObjectId("0123456789abcdef0123456789abcdef");
        UserData* owner = UserData::create();
        owner->setName("Rival");
        owner->setRating(1200);
        data->setUserData(owner);
        CmdData* answer = CmdData::create();
        answer->setCommand_id(2102);
        answer->setWorldData(data);
        std::string json = answer->toJsonText();
        // Drained only once the text is a string of its own, because the records it was written
        // from may go with the pool.
        engine::AutoreleasePool::shared().drain();
        return json;
    }();
    return text;
}

void compressWith(benchmark::State& state, std::string (*compress)(const std::string&, int)) {
    // Fetched before the loop, so building the reply is not timed.
    const std::string& text = reply();
    const int level = static_cast<int>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string packed = compress(text, level);
        bytes = packed.size();
        benchmark::DoNotOptimize(packed);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["input"] = static_cast<double>(text.size());
    // Throughput counts input bytes, not packed ones, so the levels can be compared although their
    // outputs differ in size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Zlib(benchmark::State& state) {
    compressWith(state, ReplyCompression::compressWithZlib);
}
void Libdeflate(benchmark::State& state) {
    compressWith(state, ReplyCompression::compress);
}

}  // namespace

// Each Arg is a separate run and reaches compressWith as state.range(0).
BENCHMARK(Zlib)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMicrosecond);
BENCHMARK(Libdeflate)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
