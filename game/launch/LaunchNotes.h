#pragma once

// The notifications of the start-up and of the commands only the launch sends. The names are spelled
// as stored files and tests know them; use these constants instead of the strings. The facade keeps the
// pointer it is given, and these outlive every frame.
namespace LaunchNotes {

// The start-up command.
inline constexpr char kStartUp[] = "start_up";
// Builds the main scene (command).
inline constexpr char kRunMainScene[] = "run_main_scene";
// Opens the connection menu (command).
inline constexpr char kRunConnectionMenu[] = "run_connection_menu";
// Opens the next level (command).
inline constexpr char kRunNextLevelScene[] = "run_next_level_scene";

}  // namespace LaunchNotes
