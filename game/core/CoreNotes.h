#pragma once

// The notifications the message core sends itself. The names are spelled
// as stored files and tests know them; use these constants instead of the strings. The facade keeps the
// pointer it is given, and these outlive every frame.
namespace CoreNotes {

// The facade is being destroyed.
inline constexpr char kShutDown[] = "shut_down";
// A mediator was removed (body: the mediator).
inline constexpr char kWindowRemoveFromStack[] = "window_remove_from_stack";
// A mediator was removed, after window_remove_from_stack (body: the mediator).
inline constexpr char kWindowClosed[] = "window_closed";

}  // namespace CoreNotes
