#pragma once

#include <cstdint>
#include <string>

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
// An envelope `id` carrying the profile `profile` (JSON text).
CmdData* envelopeWithProfile(int32_t id, const std::string& profile);

}  // namespace Replies
