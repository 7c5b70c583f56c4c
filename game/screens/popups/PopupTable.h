#pragma once

#include <vector>

class Mediator;

// One popup that "run_popup_menu" opens: its id (the notification's body, see ScreenNotes), its mediator's
// registry name, its layout, the main menu's button that opens it ("" for none), whether it slides in
// beside the others, and how to make its mediator (new, autoreleased; the facade keeps it).
struct PopupEntry {
    int id;
    const char* mediator;
    const char* layout;
    const char* button;
    bool sliding;
    Mediator* (*create)();
};

namespace PopupTable {
// Every popup: the match result, then the sliding ones in the order they stand side by side.
const std::vector<PopupEntry>& entries();
// The entry of `id` (borrowed, static), or null.
const PopupEntry* find(int id);
}  // namespace PopupTable
