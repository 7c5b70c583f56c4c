#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>
#include <string_view>

class StampData;

// The run an envelope carries, read on the way through the envelope's text.
struct EnvelopeRun {
    // The envelope's run text (the "worldDataJson" of its "userWorldData", the first member of each name as
    // the records read them), and whether it had one.
    bool found = false;
    std::string text;
    // The same run as the envelope writes it: its JSON string, quotes and escapes included.
    std::string quoted;
    // The run as its checks read it (autoreleased), and whether the whole text read; null when the text is
    // longer than the reader's cap or holds a NUL byte (such a run is refused unread).
    StampData* stamps = nullptr;
    bool readable = false;
};

namespace EnvelopeReader {

// Reads the envelope `text` into `document` in one pass of RapidJSON's reader, as JsonSupport::parse would,
// except for the run text, which is read as a run (`run`) while the envelope is read and left out of the
// document (its member holds an empty string there): a run is neither copied into a document nor read a
// second time. False, with `document` null, when `text` is not one JSON value or nests deeper than the
// engine's cap.
bool read(std::string_view text, rapidjson::Document& document, size_t maxRunBytes, EnvelopeRun& run);

}  // namespace EnvelopeReader
