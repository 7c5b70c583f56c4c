#pragma once

#include <optional>
#include <string>

// How a player's run is kept in the runs table: compressed and Base64-encoded behind the marker "z1:", so
// that a stored race (about 100 KB of JSON) costs the database log and file a few times less. Rows written
// before hold the plain JSON text, which starts with "{" and is read as it is. Pure functions; any thread.
namespace RunText {

// The stored form of the run text `world`.
std::string pack(const std::string& world);
// The run text of a stored value; nothing when a packed value is damaged.
std::optional<std::string> unpack(const std::string& stored);

}  // namespace RunText
