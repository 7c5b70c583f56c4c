#pragma once

#include <string>
#include <vector>

#include "game/core/Mediator.h"

namespace engine {
class Node;
}

// What every main-menu popup shares: its layout as content, the slide animations ("LeftIn", "RightIn",
// "LeftOut", "RightOut"), the animating flag that holds a second animation back until the slide has ended, and
// closing on "close_all_popup_menu", on a matching "close_popup_menu", on the back key and on a tap of the
// dimmed background "panelBack". An out-animation removes the popup's own mediator when it finishes.
// Subclasses load their layout in onRegister through `loadContent`. Create with new (autoreleased; the facade
// keeps it). Main thread only.
class PopupMenuMediator : public Mediator {
public:
    // The longest slide: seconds from the start of an animation to its finishing step when the layout's
    // animation is longer or missing.
    static constexpr float kAnimationTime = 0.8f;
    // The hardware back key's code in "key_press".
    static constexpr int kBackKey = 6;

    PopupMenuMediator(const std::string& name, const std::string& layoutFile);
    ~PopupMenuMediator() override;

    // Detaches the content with clean-up and drops the popup's reference.
    void onRemove() override;
    // The loaded layout (borrowed), null before onRegister.
    engine::Node* getContent() override { return _content; }
    // Plays the named animation of the layout; when it ends (at most 0.8 s later) clears animating, removes
    // this mediator after an out-animation or runs `onEntered` after an entrance, then sends
    // "unlock_main_menu_buttons". Asked for while animating, the animation waits for the finishing step (the
    // last such request wins), so a close during the entrance is not lost. Sends "lock_main_menu_buttons"
    // when it starts.
    void runAnimation(const std::string& name) override;
    // "close_all_popup_menu", "close_popup_menu" and "key_press" as every popup handles them.
    void handleNotification(Notification* notification) override;
    std::vector<const char*> listNotificationInterests() override;

    // Adds `node` (borrowed) to the content / removes a child of the content with clean-up.
    void addContentNode(engine::Node* node);
    void removeNode(engine::Node* node);
    void removeNodeByTag(int tag);
    void removeNodeByName(const std::string& name);

    bool isAnimating() const { return _animating; }
    // The animation started last ("" before any).
    const std::string& getLastAnimation() const { return _lastAnimation; }

    // Whether `name` ends a popup ("LeftOut", "RightOut").
    static bool isOutAnimation(const std::string& name);
    // The first node named `name` under `root` (recursive search "//name"), borrowed; null when none.
    static engine::Node* findNode(engine::Node* root, const std::string& name);

protected:
    // Loads the layout as the content (kept by one reference; an empty node when the file is missing), and
    // gives "panelBack" its closing tap. Returns the content (borrowed).
    engine::Node* loadContent();
    // The finishing step of an entrance; the base does nothing.
    virtual void onEntered() {}
    // The back key while the popup is open; the base sends "close_all_popup_menu".
    virtual void onBackKey();

    engine::Node* _content = nullptr;
    engine::Node* _panelBack = nullptr;

private:
    void finishAnimation(const std::string& name);

    std::string _layoutFile;
    std::string _lastAnimation;
    std::string _waiting;  // asked for while animating; played after the finishing step
    bool _animating = false;
};
