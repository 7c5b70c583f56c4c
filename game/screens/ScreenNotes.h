#pragma once

// The notifications between the screens, and the scene and popup commands they send (registered by
// launch). The names are spelled
// as stored files and tests know them; use these constants instead of the strings. The facade keeps the
// pointer it is given, and these outlive every frame.
namespace ScreenNotes {

// Opens the main menu (command).
inline constexpr char kRunMainMenu[] = "run_main_menu";
// Opens the level screen (command; body: {"level", "isMagnetEnabled", "isFunnelEnabled", "isCatapultEnabled"}).
inline constexpr char kRunLevelScene[] = "run_level_scene";
// Opens a popup (command; body: engine::Integer, the popup id).
inline constexpr char kRunPopupMenu[] = "run_popup_menu";
// The popup ids it carries: the match result, the inventory, the leaderboard, the settings, the question
// before leaving a running match.
inline constexpr int kResultPopup = 0;
inline constexpr int kInventoryPopup = 1;
inline constexpr int kRatingPopup = 3;
inline constexpr int kSettingsPopup = 4;
inline constexpr int kLeaveMatchPopup = 5;
inline constexpr int kSkipTutorialPopup = 6;
// Opens the game tutorial (command).
inline constexpr char kRunGameTutorial[] = "run_game_tutorial";
// Opens the menu tutorial (command).
inline constexpr char kRunMenuTutorial[] = "run_menu_tutorial";
// A key was pressed (body: engine::Integer, the key code; 6 is back).
inline constexpr char kKeyPress[] = "key_press";
// Leaves the current screen for the main menu.
inline constexpr char kGoToMainMenu[] = "go_to_main_menu";
// The pre-match screen searches an opponent (body: {"level"}).
inline constexpr char kGoToMatch[] = "go_to_match";
// The pre-match screen opens a training (body: {"level"}).
inline constexpr char kGoToTraining[] = "go_to_training";
// The curtain opens on the main menu.
inline constexpr char kOpenMainMenu[] = "open_main_menu";
// The curtain opens on the game tutorial.
inline constexpr char kOpenGameTutorial[] = "open_game_tutorial";
// A match is about to open.
inline constexpr char kPlayGame[] = "play_game";
// Starts the match of the level screen.
inline constexpr char kStartWorker[] = "start_worker";
// The level screen's clock ran out.
inline constexpr char kTimeIsUp[] = "time_is_up";
// The match is over: the level screen fades.
inline constexpr char kSetLevelFinished[] = "set_level_finished";
// The result of the match (body: {"level", "scoreEnemy", "scorePlayer", "time", "winner", "isTraining"}).
inline constexpr char kSetLevelWinner[] = "set_level_winner";
// The level screen's data changed.
inline constexpr char kUpdateLevelData[] = "update_level_data";
// The joystick's first position.
inline constexpr char kUpdateFirstPosition[] = "update_first_position";
// The joystick's rotation.
inline constexpr char kUpdateJoystickRotation[] = "update_joystick_rotation";
// Closes one popup (body: the popup id).
inline constexpr char kClosePopupMenu[] = "close_popup_menu";
// Closes every popup.
inline constexpr char kCloseAllPopupMenu[] = "close_all_popup_menu";
// The question about leaving a running match went and the player stays: the match goes on.
inline constexpr char kStayInMatch[] = "stay_in_match";
// The game tutorial's skip question: skip it / go on with it.
inline constexpr char kSkipTutorial[] = "skip_tutorial";
inline constexpr char kStayInTutorial[] = "stay_in_tutorial";
// The main menu's buttons stop answering.
inline constexpr char kLockMainMenuButtons[] = "lock_main_menu_buttons";
// The main menu's buttons answer again.
inline constexpr char kUnlockMainMenuButtons[] = "unlock_main_menu_buttons";
// The player's name changed.
inline constexpr char kUpdateName[] = "update_name";
// The leaderboard should be fetched again.
inline constexpr char kUpdateRatingData[] = "update_rating_data";
// Plays the background music.
inline constexpr char kPlayBackground[] = "play_background";
// Stops every sound.
inline constexpr char kStopMusicAll[] = "stop_music_all";

}  // namespace ScreenNotes
