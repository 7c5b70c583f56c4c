// Command envelopes as the server channel delivers them (after inflation).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/Ref.h"
#include "protocol/CmdData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CmdData* envelope = CmdData::create();
    // The result is ignored because malformed input may fail; whatever state the envelope then
    // holds must still survive a write and reread unchanged.
    envelope->fromJsonString(std::string(reinterpret_cast<const char*>(data), size));
    const std::string text = envelope->toJsonText();
    CmdData* again = CmdData::create();
    if (!again->fromJsonString(text)) std::abort();
    if (again->toJsonText() != text) std::abort();
    // Empties the pool each run, so autoreleased objects don't pile up across calls.
    engine::AutoreleasePool::shared().drain();
    return 0;
}
