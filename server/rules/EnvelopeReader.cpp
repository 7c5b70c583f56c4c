/*
 * Parses an envelope's JSON into a document in one pass while pulling a single long string, the
 * run, out of the event stream. read() sets up the stream and the handler inside the document's
 * Populate(), and the reader's events then pass through the handler to the document. The handler
 * follows nesting depth and the latest key to recognise the run, and fills EnvelopeRun while the
 * parse is still going on. A parse that fails later may therefore leave a filled run behind, so
 * read() clears it together with the document.
 */
#include "server/rules/EnvelopeReader.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstring>

#include "engine/io/JsonLimits.h"
#include "protocol/JsonSupport.h"
#include "protocol/StampData.h"

namespace {

// Hands every event of the envelope's parse to the document, except the run text, which it reads as a run.
class RunTaker {
public:
    // The stream must not have been read from yet: `_base` is taken as its start, and take() adds
    // Tell() offsets to it.
    RunTaker(rapidjson::Document& document, const rapidjson::MemoryStream& stream, size_t maxRunBytes,
             EnvelopeRun& run)
        : _document(document), _stream(stream), _base(stream.src_), _maxRunBytes(maxRunBytes), _run(run) {}

    bool Null() { return value() && _document.Null(); }
    bool Bool(bool b) { return value() && _document.Bool(b); }
    bool Int(int i) { return value() && _document.Int(i); }
    bool Uint(unsigned u) { return value() && _document.Uint(u); }
    bool Int64(int64_t i) { return value() && _document.Int64(i); }
    bool Uint64(uint64_t u) { return value() && _document.Uint64(u); }
    bool Double(double d) { return value() && _document.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        return value() && _document.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        // Saved first, because value() clears the flag that marks this string as the run.
        const bool isRun = _runNext;
        if (!value()) return false;
        if (!isRun) return _document.String(text, length, copy);
        take(text, length);
        return _document.String("", 0, true);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        const std::string_view key(text, length);
        if (_depth == 1) {
            // The seen flag is set whatever type the value has, so when the first member is no
            // object, a later duplicate is not entered either.
            _worldNext = key == "userWorldData" && !_worldSeen;
            _worldSeen = _worldSeen || key == "userWorldData";
        } else if (_depth == 2 && _inWorld) {
            _runNext = key == "worldDataJson" && !_runSeen;
            _runSeen = _runSeen || key == "worldDataJson";
            // The value's string starts at the first quote after the key (only a colon and spaces between).
            _keyEnd = _stream.Tell();
        }
        return _document.Key(text, length, copy);
    }
    bool StartObject() {
        // Read before open(), which clears `_worldNext` and raises the depth.
        const bool world = _worldNext && _depth == 1;
        if (!open()) return false;
        if (world) _inWorld = true;
        return _document.StartObject();
    }
    bool EndObject(rapidjson::SizeType members) {
        if (--_depth == 1) _inWorld = false;
        return _document.EndObject(members);
    }
    bool StartArray() { return open() && _document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        if (--_depth == 1) _inWorld = false;
        return _document.EndArray(elements);
    }

private:
    // A value was read: the member it belonged to is done.
    bool value() {
        _worldNext = false;
        _runNext = false;
        return true;
    }
    bool open() {
        value();
        // False past the cap, which makes the reader stop with an error.
        return ++_depth <= engine::kMaxJsonDepth;
    }
    void take(const char* text, size_t length) {
        _run.found = true;
        _run.text.assign(text, length);
        // The stream stands just past the string's closing quote.
        const char* begin = _base + _keyEnd;
        const char* end = _base + _stream.Tell();
        // For {"userWorldData":{"worldDataJson":"a\"b"}} the search starts at the colon, so
        // `quoted` becomes the six characters "a\"b" while `text` holds the three a"b.
        const char* quote =
            static_cast<const char*>(std::memchr(begin, '"', static_cast<size_t>(end - begin)));
        if (quote) _run.quoted.assign(quote, end);
        // `found` and `text` are set by now, so a run refused here still shows as present, with
        // null `stamps`.
        if (length > _maxRunBytes || std::memchr(text, 0, length)) return;
        _run.stamps = StampData::create();
        _run.readable = _run.stamps->fromJsonText(_run.text);
    }

    rapidjson::Document& _document;
    const rapidjson::MemoryStream& _stream;
    const char* const _base;
    const size_t _maxRunBytes;
    EnvelopeRun& _run;
    size_t _depth = 0;
    bool _worldNext = false;
    bool _worldSeen = false;
    bool _inWorld = false;
    bool _runNext = false;
    bool _runSeen = false;
    size_t _keyEnd = 0;
};

}  // namespace

namespace EnvelopeReader {

bool read(std::string_view text, rapidjson::Document& document, size_t maxRunBytes, EnvelopeRun& run) {
    run = EnvelopeRun();
    document.SetNull();
    bool parsed = false;
    // As a document's own parse reads it, a leading byte order mark is skipped.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
    auto generate = [&](rapidjson::Document& target) {
        rapidjson::MemoryStream stream(text.data(), text.size());
        RunTaker taker(target, stream, maxRunBytes, run);
        rapidjson::Reader reader;
        parsed = !reader.Parse<JsonSupport::kParseFlags>(stream, taker).IsError();
        return parsed;
    };
    // Populate() does not return the generator's result, so `parsed` carries it out.
    document.Populate(generate);
    if (parsed) return true;
    document.SetNull();
    run = EnvelopeRun();
    return false;
}

}  // namespace EnvelopeReader
