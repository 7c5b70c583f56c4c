#pragma once

#include <cstddef>
#include <cstdint>

// What a match earns and what things cost, as the game counts it and the server checks it (the rating
// table and ring rows are the level manifest's). Any thread.
namespace MatchRules {

// A win adds this while the player is below the next level's opening rating, kSmallRating from there on.
constexpr int32_t kWinRating = 30;
// A match that is neither a win that counts in full nor a loss (a draw, or a win above the level).
constexpr int32_t kSmallRating = 5;

// What a loss on `level` takes: 2, 3 on levels 2-4, 4 on 5-8, 5 on 9-11 (returned negative).
int32_t lossRating(int32_t level);
// What a win on `level` adds to a player of `rating`: kWinRating below the next level's opening rating,
// kSmallRating from it on.
int32_t winRating(int32_t level, int32_t rating);
// The gold of a match with `score` points: 10 a point, 50 more for a win, doubled with the double-value flag.
int32_t matchGold(int32_t score, bool won, bool doubled);

// The gold skins are 100..399 in groups of a hundred; group g costs g x 1000 + 1000.
constexpr int32_t kFirstGoldSkin = 100;
constexpr int32_t kLastGoldSkin = 399;
// The gold price of skin `id`; 0 for a skin that is not bought (rating skins, unknown ids).
int32_t skinPrice(int32_t id);

// A player name: at most this many bytes of UTF-8 and characters.
constexpr size_t kMaxNameBytes = 48;
constexpr size_t kMaxNameCharacters = 16;

}  // namespace MatchRules
