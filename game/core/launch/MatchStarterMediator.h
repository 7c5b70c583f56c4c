#pragma once

#include <functional>
#include <vector>

#include "game/core/Mediator.h"

// Stands in for the main menu and the pre-match screen until they exist: once connected it asks the server
// for an opponent on the chosen level ("1101"), or in training loads the level's local run; on "open_match"
// it starts the level screen with no boosts ("run_level_scene"); "go_to_main_menu" (the result popup tapped,
// the exit button, the back key) starts the next match; the back key over the result popup quits. Create with
// new (autoreleased; the facade keeps it). Main thread only.
class MatchStarterMediator : public Mediator {
public:
    // Registry key.
    static const char* NAME() { return "MatchStarterMediator"; }

    // What the launcher asked for: the level, training or online, and what quitting does (may be empty).
    struct Plan {
        int level = 0;
        bool training = false;
        std::function<void()> quit;
    };
    // The plan of every starter registered from now on.
    static void setPlan(Plan plan);
    static const Plan& getPlan();

    MatchStarterMediator();

    void onRegister() override;
    std::vector<const char*> listNotificationInterests() override;
    void handleNotification(Notification* notification) override;

    // Asks for the next match (online: "1101"; training: the local run and "open_match").
    void search();
    // True between a search and the match it opens.
    bool isSearching() const { return _searching; }
    // Matches started so far.
    int getMatchesStarted() const { return _matches; }

private:
    // Takes the finished match down and searches again, at the start of the next frame.
    void nextMatch();

    bool _searching = false;
    bool _loggedIn = false;
    bool _quitting = false;
    bool _pending = false;
    int _matches = 0;
};
