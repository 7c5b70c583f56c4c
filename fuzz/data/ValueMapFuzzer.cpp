// Value-map files ("server.bin", "stored_settings.json"): any text reads without recursion or fails cleanly,
// and a map that reads writes back to text that reads to a map of the same keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/io/FileUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    engine::ValueMap map;
    if (!engine::FileUtils::parseValueMap(input, map)) {
        if (!map.empty()) std::abort();
        return 0;
    }
    std::string written;
    // Every number read is finite, so every map read can be written.
    if (!engine::FileUtils::valueMapToJson(map, written)) std::abort();
    engine::ValueMap again;
    if (!engine::FileUtils::parseValueMap(written, again) || again.size() != map.size()) std::abort();
    for (auto a = map.begin(), b = again.begin(); a != map.end(); ++a, ++b) {
        if (a->first != b->first || a->second.getType() != b->second.getType()) std::abort();
    }
    return 0;
}
