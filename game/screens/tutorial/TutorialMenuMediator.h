#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "game/core/Mediator.h"

namespace engine {
class Node;
}

// The tour of the main menu: "Tutorial.csb" lies over the screen and every tap shows the next speech bubble
// on one part of the main menu (rings, gold, name, rating, level, buttons). After the last one it marks the
// tutorial seen in the settings file and removes itself; the back key (Escape) ends it at once the same way.
// Create with new (autoreleased; the facade keeps
// it). Main thread only.
class TutorialMenuMediator : public Mediator {
public:
    // Registry key.
    static const char* NAME() { return "TutorialMenuMediator"; }

    // One bubble of the tour: the main menu's node, the text key and the offset of the bubble.
    struct Step {
        const char* node;
        const char* textKey;
        engine::Vec2 offset;
    };
    // The tour's bubbles in order.
    static const std::vector<Step>& steps();

    TutorialMenuMediator();
    ~TutorialMenuMediator() override;

    void onRegister() override;
    void onRemove() override;
    // The loaded layout (borrowed).
    engine::Node* getContent() override { return _content; }
    // "key_press": the back key ends the tour.
    std::vector<const char*> listNotificationInterests() override;
    void handleNotification(Notification* notification) override;

    // Fills the step list (entry 0 is never run) and starts before its first entry.
    void initEvents();
    // Shows the next step's bubble; after the last one, saves the tutorial as seen and removes the tour.
    // Without a main menu the tour is removed at once and the flag left as it is.
    void nextEvent();
    // Ends the tour before its last step: the bubble shown goes, the tutorial is saved as seen (the help
    // button of the settings shows it again), the tour is removed.
    void skip();
    // Shows a bubble with `text` at the first node named `name` inside `container`, moved by `offset`;
    // false when there is no such node.
    bool addBubble(engine::Node* container, const std::string& name, const std::string& text,
                   const engine::Vec2& offset);

    // Adds / removes (with clean-up) children of the content node.
    void addContentNode(engine::Node* node);
    void removeNode(engine::Node* node);

    // The step being shown (0 before the first).
    size_t getEventIndex() const { return _index; }
    size_t getEventCount() const { return _events.size(); }

private:
    // Shows the step's bubble on the main menu; false when the menu or the node is missing.
    bool showStep(const Step& step);

    // Saves the tutorial as seen and removes the tour.
    void finish();

    engine::Node* _content = nullptr;
    engine::Node* _panelBack = nullptr;
    engine::Node* _bubble = nullptr;  // the bubble shown (retained), gone from the scene once tapped away
    // Each shows one bubble and says whether it did.
    std::vector<std::function<bool()>> _events;
    size_t _index = 0;
};
