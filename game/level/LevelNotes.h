#pragma once

// The notifications the level world sends: the hero's events as the screens and the sound hear them. The names are spelled
// as stored files and tests know them; use these constants instead of the strings. The facade keeps the
// pointer it is given, and these outlive every frame.
namespace LevelNotes {

// The hero's rope was shot (body: the anchor, Utils::V2 in metres).
inline constexpr char kRopeCreated[] = "rope_created";
// The hero's rope was let go.
inline constexpr char kRopeDestroyed[] = "rope_destroyed";
// The hero was pushed (body: the force, Utils::V2).
inline constexpr char kForceApplyed[] = "force_applyed";
// The hero's rope got a new maximum length (body: engine::Float, metres).
inline constexpr char kRopeLenthChanged[] = "rope_lenth_changed";
// A star was offered to the hero (body: its id).
inline constexpr char kStarCreated[] = "star_created";
// The hero grabbed the star (body: its id).
inline constexpr char kStarGrabbed[] = "star_grabbed";
// The hero scored its star.
inline constexpr char kAddPlayerScore[] = "add_player_score";
// Where the star hint points (body: Utils::V2 in the layer, (0, 0) for none).
inline constexpr char kUpdateStarHint[] = "update_star_hint";
// The joystick lets go (a portal, a catapult).
inline constexpr char kRemoveJoystic[] = "remove_joystic";
// The hero was put back at its start.
inline constexpr char kHeroResetted[] = "hero_resetted";
// Plays a sound effect (body: its name); sent by every subsystem above this one too.
inline constexpr char kPlaySound[] = "play_sound";

}  // namespace LevelNotes
