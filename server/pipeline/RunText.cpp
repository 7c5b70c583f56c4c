/*
 * Turns a run's JSON text into the string kept in the runs table and back, and makes the functions
 * that later write a reply around it. Packing quotes the text, adds the closing braces, compresses
 * the whole and puts a checksum and length in front. Reading branches on the marker: a reply can
 * take the compressed bytes as they are after Base64 and header are undone, while unpacking goes
 * on to inflate, verify and parse them. The joining function exists for the newest form alone; the
 * building one takes every form.
 */
#include "server/pipeline/RunText.h"

#include <libdeflate.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <zlib.h>

#include <memory>

#include "engine/base/Log.h"
#include "engine/io/Base64.h"
#include "protocol/CmdData.h"
#include "protocol/UserWorldData.h"
#include "server/pipeline/Replies.h"
#include "server/rules/MessageCodec.h"
#include "server/storage/Store.h"

namespace {

const char kMarker[] = "z2:";
const char kOldMarker[] = "z1:";
// Both markers are three characters long, so this one length serves for either; the terminating
// zero is not counted.
constexpr size_t kMarkerLength = sizeof kMarker - 1;
// What follows the run's JSON string in a reply: the end of its "userWorldData" and of the envelope.
const char kReplyEnd[] = "}}";
constexpr size_t kReplyEndLength = sizeof kReplyEnd - 1;
// Runs are refused above 512 KB; a stored one never inflates past this (escaped, it may grow a little).
constexpr size_t kMaxRunBytes = 1024 * 1024;
// The fastest level: a 100 KB run packs in about half a millisecond to a third of its size; level 6 takes
// twice as long for a few per cent less.
constexpr int kLevel = 1;

// Most significant byte first and four bytes for every value: 258 gives 00 00 01 02.
std::string bigEndian(uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
    return out;
}

// The caller makes sure that four bytes exist from `at`. Without the cast to unsigned char, a byte
// such as 0x80 could be sign-extended and set all the higher bits of the value.
uint32_t readBigEndian(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The run's part of a reply: its JSON string and the reply's end.
std::string replyEnd(const std::string& world, const std::string& quoted) {
    // Empty can stand for "not given" because a real JSON string has at least its two quote
    // characters, even for an empty text.
    if (!quoted.empty()) return quoted + kReplyEnd;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(world.data(), static_cast<rapidjson::SizeType>(world.size()));
    std::string out(buffer.GetString(), buffer.GetSize());
    out += kReplyEnd;
    return out;
}

// The decoded bytes of a "z2:" value: the ending's Adler-32 and length, then its blocks.
std::optional<ReplyCompression::Ending> decode(const std::string& stored) {
    // Callers have matched the marker already, so the value has at least three characters and
    // `substr` cannot throw.
    std::optional<std::string> bytes = engine::Base64::decode(std::string_view(stored).substr(kMarkerLength));
    if (!bytes || bytes->size() < 8) return std::nullopt;
    ReplyCompression::Ending ending;
    ending.adler = readBigEndian(*bytes, 0);
    ending.length = readBigEndian(*bytes, 4);
    // The length was read from the stored value and unpack allocates that many bytes, so it is
    // bounded first: at most 1048576 + 2.
    if (ending.length > kMaxRunBytes + kReplyEndLength) return std::nullopt;
    ending.blocks = bytes->substr(8);
    return ending;
}

}  // namespace

namespace RunText {

std::string pack(const std::string& world, const std::string& quoted) {
    const ReplyCompression::Ending ending = ReplyCompression::compressEnding(replyEnd(world, quoted), kLevel);
    // Without compressed blocks the run is stored as plain text, which has no marker and which
    // unpack returns unchanged.
    if (ending.blocks.empty()) return world;
    return kMarker +
           engine::Base64::encode(bigEndian(ending.adler) + bigEndian(ending.length) + ending.blocks);
}

std::optional<ReplyCompression::Ending> ending(const std::string& stored) {
    // A value shorter than the marker, even an empty one, just compares unequal and counts as an
    // older form.
    if (stored.compare(0, kMarkerLength, kMarker) != 0) return std::nullopt;
    return decode(stored);
}

std::optional<std::string> unpack(const std::string& stored) {
    // The older form holds the run's text itself, with no header, quotes or closing braces, so the
    // inflated bytes are the result.
    if (stored.compare(0, kMarkerLength, kOldMarker) == 0) {
        const std::optional<std::string> packed =
            engine::Base64::decode(std::string_view(stored).substr(kMarkerLength));
        if (!packed) return std::nullopt;
        std::string world;
        if (MessageCodec::inflate(packed->data(), packed->size(), kMaxRunBytes, world) !=
            MessageCodec::Refusal::None)
            return std::nullopt;
        return world;
    }
    if (stored.compare(0, kMarkerLength, kMarker) != 0) return stored;
    const std::optional<ReplyCompression::Ending> ending = decode(stored);
    if (!ending) return std::nullopt;
    struct Decompressor {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(d); }
    };
    // A libdeflate decompressor must not serve two threads at once, so each thread allocates its
    // own on first use and keeps it until it ends. A failed allocation leaves a null pointer,
    // tested on each call.
    thread_local Decompressor decompressor;
    if (!decompressor.d) return std::nullopt;
    std::string end(ending->length, '\0');
    // With no pointer for the actual size, libdeflate demands that the output fill the buffer
    // exactly, so a wrong stored length is refused like broken blocks. The checksum is compared
    // next. The size test must precede the comparison of the last two bytes, or the subtraction
    // could wrap below zero.
    if (libdeflate_deflate_decompress(decompressor.d, ending->blocks.data(), ending->blocks.size(),
                                      end.data(), end.size(), nullptr) != LIBDEFLATE_SUCCESS ||
        adler32_z(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(end.data()), end.size()) !=
            ending->adler ||
        end.size() < kReplyEndLength ||
        end.compare(end.size() - kReplyEndLength, kReplyEndLength, kReplyEnd) != 0)
        return std::nullopt;
    // For the run {} the six bytes "{}"}} become the four of "{}", and parsing then takes off the
    // quotes and escapes.
    end.resize(end.size() - kReplyEndLength);
    // The JSON string of the run.
    rapidjson::Document string;
    string.Parse(end.data(), end.size());
    if (string.HasParseError() || !string.IsString()) return std::nullopt;
    return std::string(string.GetString(), string.GetStringLength());
}

std::function<std::string()> joiner(int32_t id, int32_t level, std::shared_ptr<const RunRecord> run,
                                    const std::string& profile) {
    // The empty function tells the caller that this row cannot be joined. For the others the
    // record is shared, not copied, so the joiner and the builder of one reply can hold the same
    // large text.
    if (run->world.compare(0, kMarkerLength, kMarker) != 0) return {};
    return [id, level, run = std::move(run), profile]() {
        const std::optional<ReplyCompression::Ending> end = ending(run->world);
        // A marked value that does not decode gives an empty string, not a partial reply.
        if (!end) return std::string();
        return ReplyCompression::joinEnding(
            Replies::runEnvelopeHead(id, level, run->timeMs, run->score, run->rating, run->version,
                                     run->runId, Replies::publicProfileText(profile)),
            *end);
    };
}

std::function<std::string()> builder(int32_t id, int32_t level, std::shared_ptr<const RunRecord> run,
                                     const std::string& profile) {
    // Nothing is unpacked until the function is called, so that cost falls on the calling thread.
    // The profile is captured by copy and the record by shared ownership, so both outlive the
    // request.
    return [id, level, run = std::move(run), profile]() {
        UserWorldData* world = UserWorldData::create();
        world->setLevel(level);
        world->setTime(run->timeMs);
        world->setScore(run->score);
        world->setRating(run->rating);
        world->setVersion(run->version);
        std::optional<std::string> text = unpack(run->world);
        // A damaged run is logged and the reply still goes out, with an empty text in place of the
        // run.
        if (!text) engine::log("run %s is damaged in the database", run->runId.c_str());
        world->setWorldDataJson(text ? *text : std::string());
        world->setObjectId(run->runId);
        world->setUserData(Replies::publicProfile(profile));
        CmdData* answer = CmdData::create();
        answer->setCommand_id(id);
        answer->setWorldData(world);
        return answer->toJsonText();
    };
}

}  // namespace RunText
