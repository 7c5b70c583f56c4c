#pragma once

namespace engine {

// How the player points on a platform: a mouse (click, hold, drag) or a touch screen (tap, swipe).
enum class PointerKind { Mouse, Touch };

// The pointer of the platform this build runs on: touch on Android, the mouse on the desktop.
PointerKind platformPointer();

}  // namespace engine
