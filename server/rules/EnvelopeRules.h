#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

// Caps on what one envelope may hold, checked on the parsed JSON before any record is built from it, so
// that a hostile envelope costs no more than its parse.
struct EnvelopeLimits {
    // Whole envelope texts: a 1102 carries a run, everything else is small.
    size_t maxRunEnvelopeBytes = 1088 * 1024;
    size_t maxOtherEnvelopeBytes = 16 * 1024;
    // Skins of a profile (the game has 13 rating skins and 300 gold ones).
    size_t maxSkins = 400;
    // Ring counts of a profile (one per level).
    size_t maxRings = 100;
    // Any string of a record other than the run text.
    size_t maxStringBytes = 256;
    // Rows of a leaderboard a client may send (clients send none).
    size_t maxTopRows = 0;
};

namespace EnvelopeRules {

// Before the parse: empty when `text` is small enough for any envelope, or is a 1102 within the run cap;
// otherwise why not. Reads only as far as the top-level "command_id" (which clients write first).
std::string refuseText(const std::string& text, const EnvelopeLimits& limits = {});

// Empty when `envelope` (the parsed text, `textBytes` long) is within the caps, otherwise why not (for the
// log; holds no client data).
std::string refuse(const rapidjson::Value& envelope, size_t textBytes, const EnvelopeLimits& limits = {});

}  // namespace EnvelopeRules
