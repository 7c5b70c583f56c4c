#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CmdData;
class UserData;
class UserWorldData;

// The texts and records the answers of the login and the channel are made of. Any thread (records are
// autoreleased: that thread needs a pool).
namespace Replies {

// The login's error answer {"errorCode": {"error_mesage", "error_id"}}.
std::string errorBody(const char* message, int32_t id);
// The login's answer: the new user id (registration only) and the token.
std::string secretsBody(const std::string* uid, const std::string& token);
// What other players may see of a stored profile (name, rating, skin and object id; no account id,
// game-service id, gold or anything else of its owner's), as JSON text. Leaderboards show the same few
// hundred profiles to everyone, so the texts are kept, keyed by the whole stored profile (a change of it is
// a new key); the store is emptied when full.
std::string publicProfileText(const std::string& storedProfile);
// The public profile as a record.
UserData* publicProfile(const std::string& storedProfile);
// The 2102 envelope carrying `world`.
std::string matchFound(UserWorldData* world);
// The text of an envelope `id` (2102, 2104) that hands out a stored run, up to the run: the run's level,
// time, score, rating, version and id, and what others see of its player (publicProfileText), then the
// run's member, whose value and the envelope's end follow (RunText keeps them, compressed as the reply's
// ending). The records read it as the text they write with their members in their own order.
std::string runEnvelopeHead(int32_t id, int32_t level, int32_t time, int32_t score, int32_t rating,
                            int32_t version, const std::string& runId, const std::string& publicProfile);
// An envelope `id` carrying the profile `profile` (JSON text).
CmdData* envelopeWithProfile(int32_t id, const std::string& profile);
// The same envelope's text, written around the profile's text as it is (the server stores the profiles it
// writes in the form the record writes them) without building a record.
std::string profileEnvelope(int32_t id, const std::string& profile);

// One leaderboard row of a 1103 answer.
struct BoardRow {
    int32_t time = 0;
    int32_t rating = 0;
    int32_t place = 0;
    std::string worldDataId;
    // What others see of the row's player (publicProfileText).
    std::string publicProfile;
};
// The 1103 answer for `level` (-1: the rating board, rows without a time) with `total` ranked players,
// written as the records would write it without building them.
std::string boardEnvelope(int32_t level, int64_t total, const std::vector<BoardRow>& rows);

}  // namespace Replies
