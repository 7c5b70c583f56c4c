/*
 * Opens a popup by id in the "popupPanel" of the host screen. The host is the main menu, else the
 * level, else the tutorial for its one question. A plain popup is just registered and added, while
 * a sliding one also pushes out those already open, with slidesFor choosing the directions. An
 * unknown id, or a host without a panel, ends the command before a popup is created.
 */
#include "game/launch/RunPopupMenu.h"

#include <algorithm>

#include "engine/base/Values.h"
#include "engine/scene/Node.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/popups/PopupTable.h"
#include "game/screens/tutorial/TutorialLevelMediator.h"

namespace {

// The sliding popups, in the order they stand side by side.
std::vector<const PopupEntry*> slidingPopups() {
    std::vector<const PopupEntry*> sliding;
    for (const PopupEntry& entry : PopupTable::entries()) {
        if (entry.sliding) sliding.push_back(&entry);
    }
    return sliding;
}

}  // namespace

std::vector<RunPopupMenu::Slide> RunPopupMenu::slidesFor(int newId, const std::vector<int>& openIds) {
    std::vector<Slide> slides;
    // Stays -1 while no open popup is found; otherwise it ends as the last open id in table order,
    // which decides the side the new popup enters from.
    int lastOpen = -1;
    for (const PopupEntry* entry : slidingPopups()) {
        const int open = entry->id;
        if (std::find(openIds.begin(), openIds.end(), open) == openIds.end()) continue;
        slides.push_back({open, newId < open ? "RightOut" : "LeftOut"});
        lastOpen = open;
    }
    // With sliding ids 1 and 3, opening 3 over 1 gives "LeftOut" for 1 and "RightIn" for 3;
    // opening 1 over 3 gives "RightOut" and "LeftIn". With nothing open the new one uses
    // "RightIn". Its slide is put last, and execute relies on that.
    slides.push_back({newId, lastOpen < 0 || lastOpen <= newId ? "RightIn" : "LeftIn"});
    return slides;
}

void RunPopupMenu::execute(Notification* notification) {
    auto* body = dynamic_cast<engine::Integer*>(notification ? notification->getBody() : nullptr);
    if (!body) return;
    const int id = body->getValue();
    Facade* f = Facade::getInstance();
    const PopupEntry* popupEntry = PopupTable::find(id);
    if (!popupEntry) return;
    const bool sliding = popupEntry->sliding;
    // A popup whose view went with its host (the screen was rebuilt while it slid) can never finish its
    // slide: it is dropped so that it opens again.
    for (const PopupEntry* other : slidingPopups()) {
        Mediator* open = f->retrieveMediator(other->mediator);
        if (open && (!open->getContent() || !open->getContent()->isRunning())) f->removeMediator(other->mediator);
    }
    // A sliding popup that is still open is not opened twice. This has to follow the loop above,
    // or a dropped popup would block its own reopening.
    if (sliding && f->retrieveMediator(popupEntry->mediator)) return;

    Mediator* host = f->retrieveMediator(MainMenuMediator::NAME());
    if (auto* menu = dynamic_cast<MainMenuMediator*>(host)) {
        menu->updateButtons();
        if (SpriteButton button = menu->getButton(popupEntry->button)) button.setGray(true);
    }
    if (!host) host = f->retrieveMediator(LevelMediator::NAME());
    // The game tutorial holds only its own question.
    if (!host && id == ScreenNotes::kSkipTutorialPopup) host = f->retrieveMediator(TutorialLevelMediator::NAME());
    if (!host || !host->getContent()) return;
    engine::Node* panel = nullptr;
    host->getContent()->enumerateChildren("//popupPanel", [&panel](engine::Node* node) {
        panel = node;
        return true;
    });
    if (!panel) return;

    Mediator* popup = popupEntry->create();
    if (!sliding) {
        f->registerMediator(popup);
        if (popup->getContent()) panel->addChild(popup->getContent(), 0, id);
        return;
    }

    // Collected before the new popup is registered, or it would be counted as open and given an
    // outward slide too.
    std::vector<int> open;
    for (const PopupEntry* other : slidingPopups())
        if (f->retrieveMediator(other->mediator)) open.push_back(other->id);
    const std::vector<Slide> slides = slidesFor(id, open);
    for (const Slide& slide : slides) {
        // The new popup is not registered yet, so its slide is left for the end, after its view is
        // in the panel.
        if (slide.id == id) break;
        if (Mediator* old = f->retrieveMediator(PopupTable::find(slide.id)->mediator)) old->runAnimation(slide.animation);
    }
    f->registerMediator(popup);
    if (popup->getContent()) panel->addChild(popup->getContent(), 0, id);
    popup->runAnimation(slides.back().animation);
}
