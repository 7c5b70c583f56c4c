#include "game/launch/RunPopupMenu.h"

#include <algorithm>

#include "engine/base/Values.h"
#include "engine/scene/Node.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/popups/PopupInventoryMenuMediator.h"
#include "game/screens/popups/PopupRatingMenuMediator.h"
#include "game/screens/popups/PopupSettingsMenuMediator.h"
#include "game/screens/popups/PopupWinMenuMediator.h"

namespace {

constexpr int kResultPopup = 0;
constexpr int kInventoryPopup = 1;
constexpr int kRatingPopup = 3;
constexpr int kSettingsPopup = 4;

const char* slidingPopupName(int id) {
    switch (id) {
        case kInventoryPopup:
            return PopupInventoryMenuMediator::NAME();
        case kRatingPopup:
            return PopupRatingMenuMediator::NAME();
        case kSettingsPopup:
            return PopupSettingsMenuMediator::NAME();
        default:
            return nullptr;
    }
}

Mediator* createSlidingPopup(int id) {
    switch (id) {
        case kInventoryPopup:
            return new PopupInventoryMenuMediator();
        case kRatingPopup:
            return new PopupRatingMenuMediator();
        case kSettingsPopup:
            return new PopupSettingsMenuMediator();
        default:
            return nullptr;
    }
}

}  // namespace

std::vector<RunPopupMenu::Slide> RunPopupMenu::slidesFor(int newId, const std::vector<int>& openIds) {
    std::vector<Slide> slides;
    int lastOpen = -1;
    for (int open : {kRatingPopup, kSettingsPopup, kInventoryPopup}) {
        if (std::find(openIds.begin(), openIds.end(), open) == openIds.end()) continue;
        slides.push_back({open, newId < open ? "RightOut" : "LeftOut"});
        lastOpen = open;
    }
    slides.push_back({newId, lastOpen < 0 || lastOpen <= newId ? "RightIn" : "LeftIn"});
    return slides;
}

void RunPopupMenu::execute(Notification* notification) {
    auto* body = dynamic_cast<engine::Integer*>(notification ? notification->getBody() : nullptr);
    if (!body) return;
    const int id = body->getValue();
    Facade* f = Facade::getInstance();
    const bool sliding = slidingPopupName(id) != nullptr;
    if (id != kResultPopup && !sliding) return;
    // A popup whose view went with its host (the screen was rebuilt while it slid) can never finish its
    // slide: it is dropped so that it opens again.
    for (int other : {kRatingPopup, kSettingsPopup, kInventoryPopup}) {
        Mediator* open = f->retrieveMediator(slidingPopupName(other));
        if (open && (!open->getContent() || !open->getContent()->isRunning()))
            f->removeMediator(slidingPopupName(other));
    }
    if (sliding && f->retrieveMediator(slidingPopupName(id))) return;

    Mediator* host = f->retrieveMediator(MainMenuMediator::NAME());
    if (auto* menu = dynamic_cast<MainMenuMediator*>(host)) {
        menu->updateButtons();
        if (SpriteButton button = menu->getButton(id)) button.setGray(true);
    }
    if (!host) host = f->retrieveMediator(LevelMediator::NAME());
    if (!host || !host->getContent()) return;
    engine::Node* panel = nullptr;
    host->getContent()->enumerateChildren("//popupPanel", [&panel](engine::Node* node) {
        panel = node;
        return true;
    });
    if (!panel) return;

    if (!sliding) {
        auto* popup = new PopupWinMenuMediator();
        f->registerMediator(popup);
        if (popup->getContent()) panel->addChild(popup->getContent(), 0, kResultPopup);
        return;
    }

    std::vector<int> open;
    for (int other : {kRatingPopup, kSettingsPopup, kInventoryPopup})
        if (f->retrieveMediator(slidingPopupName(other))) open.push_back(other);
    const std::vector<Slide> slides = slidesFor(id, open);
    for (const Slide& slide : slides) {
        if (slide.id == id) break;
        if (Mediator* old = f->retrieveMediator(slidingPopupName(slide.id))) old->runAnimation(slide.animation);
    }
    Mediator* popup = createSlidingPopup(id);
    f->registerMediator(popup);
    if (popup->getContent()) panel->addChild(popup->getContent(), 0, id);
    popup->runAnimation(slides.back().animation);
}
