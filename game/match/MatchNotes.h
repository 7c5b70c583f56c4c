#pragma once

// The notifications of a match's recording and replay. The names are spelled
// as stored files and tests know them; use these constants instead of the strings. The facade keeps the
// pointer it is given, and these outlive every frame.
namespace MatchNotes {

// The replayed run offers the enemy its star (body: the star's id).
inline constexpr char kCreateEnemyStar[] = "create_enemy_star";
// The replayed run scored.
inline constexpr char kAddEnemyScore[] = "add_enemy_score";

}  // namespace MatchNotes
