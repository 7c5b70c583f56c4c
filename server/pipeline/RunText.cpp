#include "server/pipeline/RunText.h"

#include "engine/io/Base64.h"
#include "server/pipeline/ReplyCompression.h"
#include "server/rules/MessageCodec.h"

namespace {

const char kMarker[] = "z1:";
constexpr size_t kMarkerLength = sizeof kMarker - 1;
// Runs are refused above 512 KB; a stored one never inflates past this.
constexpr size_t kMaxRunBytes = 1024 * 1024;
// The fastest level: a 100 KB run packs in about half a millisecond to a third of its size; level 6 takes
// twice as long for a few per cent less.
constexpr int kLevel = 1;

}  // namespace

namespace RunText {

std::string pack(const std::string& world) {
    const std::string packed = ReplyCompression::compress(world, kLevel);
    if (packed.empty()) return world;
    return kMarker + engine::Base64::encode(packed);
}

std::optional<std::string> unpack(const std::string& stored) {
    if (stored.compare(0, kMarkerLength, kMarker) != 0) return stored;
    const std::optional<std::string> packed =
        engine::Base64::decode(std::string_view(stored).substr(kMarkerLength));
    if (!packed) return std::nullopt;
    std::string world;
    if (MessageCodec::inflate(packed->data(), packed->size(), kMaxRunBytes, world) != MessageCodec::Refusal::None)
        return std::nullopt;
    return world;
}

}  // namespace RunText
