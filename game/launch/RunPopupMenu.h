#pragma once

#include <string>
#include <vector>

#include "game/core/Command.h"

// Opens the popup of the body's integer id over the host screen (the main menu, else the level screen):
// 0 the match result without animation; 1 inventory, 3 leaderboard, 4 settings sliding like pages ordered by
// id, sending any open popup out to the side. Any other id, or a popup already open, does nothing.
// Create with new (autoreleased; the facade keeps it). Main thread only.
class RunPopupMenu : public Command {
public:
    // One popup's animation when another opens.
    struct Slide {
        int id;
        const char* animation;
    };

    void execute(Notification* notification) override;

    // The slides for opening `newId` while `openIds` are open: the open ones (taken in the order 3, 4, 1) go
    // "RightOut" when the new id is smaller and "LeftOut" otherwise; the new one, last, comes "RightIn" unless
    // the last open one found has a greater id ("LeftIn").
    static std::vector<Slide> slidesFor(int newId, const std::vector<int>& openIds);
};
