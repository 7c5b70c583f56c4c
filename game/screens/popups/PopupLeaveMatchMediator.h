#pragma once

#include <vector>

#include "game/screens/popups/PopupMenuMediator.h"
#include "game/screens/widgets/SpriteButton.h"

// The question a running match asks before the player leaves it ("LeaveMatch.csb"); the match is paused
// while it stands. Leave sends "go_to_main_menu" (the match counts for nothing, as leaving always did);
// Stay, the back key and a tap on the dimmed background close it at once, and its going sends
// "stay_in_match" (the match goes on). Opened over the level screen by
// "run_popup_menu" with the leave-match id. The game tutorial asks the same way before it is skipped
// (`skipTutorial()`: "SkipTutorial.csb", "skip_tutorial" / "stay_in_tutorial"). Create with new
// (autoreleased; the facade keeps it). Main thread.
class PopupLeaveMatchMediator : public PopupMenuMediator {
public:
    // Registry key.
    static const char* NAME() { return "PopupLeaveMatchMediator"; }
    // Its layout.
    static constexpr const char* kLayout = "LeaveMatch.csb";

    // The tutorial's question, registered under kSkipTutorialName.
    static constexpr const char* kSkipTutorialName = "PopupSkipTutorialMediator";
    static constexpr const char* kSkipTutorialLayout = "SkipTutorial.csb";

    PopupLeaveMatchMediator();
    static PopupLeaveMatchMediator* skipTutorial();

    void onRegister() override;
    void onRemove() override;
    void handleNotification(Notification* notification) override;

    SpriteButton getLeaveButton() const { return _leave; }
    SpriteButton getStayButton() const { return _stay; }

private:
    PopupLeaveMatchMediator(const char* name, const char* layout, const char* leaveNote, const char* stayNote);

    // Sent by Leave / by the question's going otherwise.
    const char* _leaveNote;
    const char* _stayNote;
    SpriteButton _leave;
    SpriteButton _stay;
    bool _leaving = false;
};
