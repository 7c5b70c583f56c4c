// The popup framework: the page order of the slides, the animating flag, closing by the back key, by
// "close_all_popup_menu" and by "close_popup_menu", and the main menu locked while a popup slides.
#include <string>
#include <vector>

#include "PopupFixture.h"
#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/launch/RunPopupMenu.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/popups/PopupInventoryMenuMediator.h"
#include "game/screens/popups/PopupRatingMenuMediator.h"
#include "game/screens/popups/PopupSettingsMenuMediator.h"
#include "game/screens/popups/PopupTable.h"

namespace {

struct SlideCase {
    int newId;
    std::vector<int> open;
    std::vector<std::pair<int, std::string>> slides;
};

TEST(PopupSlides, PagesOrderedById) {
    const SlideCase cases[] = {
        {1, {}, {{1, "RightIn"}}},
        {4, {}, {{4, "RightIn"}}},
        {4, {1}, {{1, "LeftOut"}, {4, "RightIn"}}},
        {1, {4}, {{4, "RightOut"}, {1, "LeftIn"}}},
        {3, {1}, {{1, "LeftOut"}, {3, "RightIn"}}},
        {3, {4}, {{4, "RightOut"}, {3, "LeftIn"}}},
        {4, {3}, {{3, "LeftOut"}, {4, "RightIn"}}},
        {1, {3}, {{3, "RightOut"}, {1, "LeftIn"}}},
        // Two open (both still sliding): taken in the order 3, 4, 1; the last one found decides the entrance.
        {3, {1, 4}, {{4, "RightOut"}, {1, "LeftOut"}, {3, "RightIn"}}},
        {4, {3, 1}, {{3, "LeftOut"}, {1, "LeftOut"}, {4, "RightIn"}}},
    };
    for (const SlideCase& c : cases) {
        SCOPED_TRACE("open " + std::to_string(c.newId));
        std::vector<std::pair<int, std::string>> got;
        for (const RunPopupMenu::Slide& slide : RunPopupMenu::slidesFor(c.newId, c.open))
            got.emplace_back(slide.id, slide.animation);
        EXPECT_EQ(got, c.slides);
    }
}

class PopupFramework : public PopupFixture {
protected:
    PopupMenuMediator* popup(const char* name) const { return dynamic_cast<PopupMenuMediator*>(mediator(name)); }
    MainMenuMediator* menu() const { return dynamic_cast<MainMenuMediator*>(mediator(MainMenuMediator::NAME())); }
};

TEST_F(PopupFramework, OpensSlidesAndClosesLikePages) {
    launch();
    Facade* f = Facade::getInstance();
    f->sendNotification("run_popup_menu", engine::Integer::create(4));
    PopupMenuMediator* settings = popup(PopupSettingsMenuMediator::NAME());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getLastAnimation(), "RightIn");
    EXPECT_TRUE(settings->isAnimating());
    EXPECT_TRUE(menu()->areButtonsLocked());
    // The popup hangs in the menu's popup panel, tagged with its id.
    ASSERT_NE(settings->getContent()->getParent(), nullptr);
    EXPECT_EQ(settings->getContent()->getParent()->getName(), "popupPanel");
    EXPECT_EQ(settings->getContent()->getTag(), 4);

    // A second request for the same popup does nothing.
    f->sendNotification("run_popup_menu", engine::Integer::create(4));
    EXPECT_EQ(popup(PopupSettingsMenuMediator::NAME()), settings);
    // The menu is locked as long as the slide is seen (24 frames of the layout), not a moment longer.
    frames(26);
    EXPECT_FALSE(settings->isAnimating());
    EXPECT_FALSE(menu()->areButtonsLocked());
    EXPECT_EQ(recorder->count("lock_main_menu_buttons"), recorder->count("unlock_main_menu_buttons"));
    // The back key while it slides in is not lost: it closes the popup once it has come in.
    f->sendNotification("close_all_popup_menu");
    frames(26);
    ASSERT_EQ(popup(PopupSettingsMenuMediator::NAME()), nullptr);
    f->sendNotification("run_popup_menu", engine::Integer::create(4));
    frames(10);
    backKey();
    frames(60);
    EXPECT_EQ(popup(PopupSettingsMenuMediator::NAME()), nullptr);
    EXPECT_FALSE(menu()->areButtonsLocked());
    EXPECT_EQ(recorder->count("lock_main_menu_buttons"), recorder->count("unlock_main_menu_buttons"));
    openPopup(4);
    settings = popup(PopupSettingsMenuMediator::NAME());
    ASSERT_NE(settings, nullptr);

    // Inventory is to the left of settings: settings leaves to the right, inventory comes from the left.
    f->sendNotification("run_popup_menu", engine::Integer::create(1));
    PopupMenuMediator* inventory = popup(PopupInventoryMenuMediator::NAME());
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(settings->getLastAnimation(), "RightOut");
    EXPECT_EQ(inventory->getLastAnimation(), "LeftIn");
    frames(60);
    EXPECT_EQ(popup(PopupSettingsMenuMediator::NAME()), nullptr) << "the page that slid out is removed";
    EXPECT_FALSE(menu()->areButtonsLocked());

    // "close_popup_menu" for another id leaves it; for its own id it plays the named animation.
    engine::Dictionary* other = engine::Dictionary::create();
    other->setObject(engine::Integer::create(3), "popupId");
    other->setObject(engine::String::create("LeftOut"), "animationName");
    f->sendNotification("close_popup_menu", other);
    EXPECT_FALSE(inventory->isAnimating());
    engine::Dictionary* own = engine::Dictionary::create();
    own->setObject(engine::Integer::create(1), "popupId");
    own->setObject(engine::String::create("LeftOut"), "animationName");
    f->sendNotification("close_popup_menu", own);
    EXPECT_EQ(inventory->getLastAnimation(), "LeftOut");
    frames(60);
    EXPECT_EQ(popup(PopupInventoryMenuMediator::NAME()), nullptr);

    // The back key closes an open popup to the right.
    openPopup(3);
    ASSERT_NE(popup(PopupRatingMenuMediator::NAME()), nullptr);
    backKey();
    EXPECT_EQ(popup(PopupRatingMenuMediator::NAME())->getLastAnimation(), "RightOut");
    frames(60);
    EXPECT_EQ(popup(PopupRatingMenuMediator::NAME()), nullptr);
    EXPECT_FALSE(menu()->areButtonsLocked());
    EXPECT_EQ(recorder->count("lock_main_menu_buttons"), recorder->count("unlock_main_menu_buttons"));
}

TEST_F(PopupFramework, BackgroundTapClosesAndAnUnknownIdDoesNothing) {
    launch();
    Facade::getInstance()->sendNotification("run_popup_menu", engine::Integer::create(2));
    for (const char* name :
         {PopupInventoryMenuMediator::NAME(), PopupRatingMenuMediator::NAME(), PopupSettingsMenuMediator::NAME()})
        EXPECT_EQ(mediator(name), nullptr);
    EXPECT_FALSE(menu()->areButtonsLocked());

    openPopup(1);
    ASSERT_NE(popup(PopupInventoryMenuMediator::NAME()), nullptr);
    // The dimmed area above the window.
    tap({320, 950});
    frames(60);
    EXPECT_EQ(popup(PopupInventoryMenuMediator::NAME()), nullptr);
}

TEST_F(PopupFramework, APopupWhoseMenuWasRebuiltOpensAgain) {
    launch();
    Facade* f = Facade::getInstance();
    // The menu is rebuilt while settings slides in: the popup's view goes with the old menu.
    f->sendNotification("run_popup_menu", engine::Integer::create(4));
    f->sendNotification("run_main_menu");
    frames(60);
    ASSERT_NE(menu(), nullptr);
    f->sendNotification("run_popup_menu", engine::Integer::create(4));
    PopupMenuMediator* settings = popup(PopupSettingsMenuMediator::NAME());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getContent()->getParent(), find(menu()->getContent(), "popupPanel"))
        << "the popup is not in the new menu";
    EXPECT_TRUE(settings->getContent()->isRunning());
    frames(60);
    EXPECT_FALSE(menu()->areButtonsLocked());
}

TEST_F(PopupFramework, EveryPopupOfTheTableIsMadeUnderItsNameAndHasItsButton) {
    launch();
    for (const PopupEntry& entry : PopupTable::entries()) {
        SCOPED_TRACE(entry.id);
        EXPECT_EQ(PopupTable::find(entry.id), &entry);
        Mediator* made = entry.create();
        EXPECT_EQ(made->getName(), entry.mediator);
        // A sliding popup is opened by a button of the main menu; the result popup by the match.
        EXPECT_EQ(static_cast<bool>(menu()->getButton(entry.button)), entry.sliding);
    }
    EXPECT_EQ(PopupTable::find(2), nullptr);
}

TEST_F(PopupFramework, TheMenuButtonsOpenAndCloseTheirPopup) {
    launch();
    MainMenuMediator* m = menu();
    for (int id : {1, 3, 4}) {
        SCOPED_TRACE(id);
        tapNode(m->getButton(PopupTable::find(id)->button).getNode());
        frames(60);
        const char* name = id == 1 ? PopupInventoryMenuMediator::NAME()
                                   : id == 3 ? PopupRatingMenuMediator::NAME() : PopupSettingsMenuMediator::NAME();
        ASSERT_NE(mediator(name), nullptr);
        // Tapped again, the button closes it.
        tapNode(m->getButton(PopupTable::find(id)->button).getNode());
        frames(60);
        EXPECT_EQ(mediator(name), nullptr);
    }
}

}  // namespace
