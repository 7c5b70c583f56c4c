// Recorded-run JSON as it arrives from the server or a local file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/Ref.h"
#include "protocol/StampData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StampData* run = StampData::create();
    run->fromJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
    while (run->getNextStateStamp()) {
    }
    while (run->nextStarStamp()) {
    }
    // Whatever was read writes a text that reads back to itself, mirrored twice included.
    const std::string text = run->toJsonText();
    StampData* again = StampData::create();
    again->fromJsonText(text);
    if (again->toJsonText() != text) std::abort();
    again->invert();
    again->invert();
    StampData* mirrored = StampData::create();
    mirrored->fromJsonText(again->toJsonText());
    if (mirrored->getStateStamps().size() != run->getStateStamps().size()) std::abort();
    engine::AutoreleasePool::shared().drain();
    return 0;
}
