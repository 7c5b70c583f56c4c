// Every text of every popup fits: at 480 x 720, 640 x 960 and 1080 x 1920, in English and in Russian, each
// visible label lies inside its popup's window and inside the screen, and one-line labels keep to one line.
#include <algorithm>
#include <string>
#include <vector>

#include "PopupFixture.h"
#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/popups/PopupInventoryMenuMediator.h"
#include "game/screens/popups/PopupLeaveMatchMediator.h"
#include "game/screens/popups/PopupRatingMenuMediator.h"
#include "game/screens/popups/PopupSettingsMenuMediator.h"
#include "protocol/UserData.h"
#include "protocol/UserTopRatingData.h"

namespace {

// Edges in world coordinates. Both functions that build a Box sort the corners, so left <= right
// and bottom <= top hold and the tests can compare edges directly.
struct Box {
    float left, bottom, right, top;
};

// The world box of `node`'s content rectangle.
Box worldBox(engine::Node* node) {
    const engine::Size size = node->getContentSize();
    // Two opposite corners are enough as long as the node is not rotated. A mirrored node would
    // swap them, which is why the minimum and maximum are taken below.
    const engine::Vec2 a = node->convertToWorldSpace({0, 0});
    const engine::Vec2 b = node->convertToWorldSpace({size.width, size.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The box a label's text takes (its rendered size placed by its alignment inside its content box).
Box textBox(engine::ui::Text* label) {
    const engine::Size box = label->getContentSize();
    const engine::Size drawn = label->getRenderedSize();
    // x is where the drawn text starts, relative to the left edge of the content box; it stays 0
    // when the text fits. For a box 100 wide and text 140 wide, extra is 40: centred text runs
    // from -20 to 120, right-aligned from -40 to 100, left-aligned from 0 to 140.
    float x = 0;
    if (drawn.width > box.width) {
        // Text wider than a fixed box spills out evenly for centred text, to one side otherwise.
        const float extra = drawn.width - box.width;
        x = label->getTextHorizontalAlignment() == engine::TextHAlign::Center  ? -extra / 2
            : label->getTextHorizontalAlignment() == engine::TextHAlign::Right ? -extra
                                                                              : 0;
    }
    const engine::Vec2 a = label->convertToWorldSpace({x, 0});
    // Text narrower than its box counts as the whole box, so a label passes only if its full
    // content box fits too. The height is taken from the content box alone.
    const engine::Vec2 b = label->convertToWorldSpace({x + std::max(box.width, drawn.width), box.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

class PopupFit : public PopupFixture {};

// Opens five popups in each of two languages at four sizes, 40 openings in all. The app is
// restarted for every language and size, because both are given to launch(); the five popups share
// one run. The traces name the combination in which a label failed.
TEST_F(PopupFit, NoTextIsCutOffAtAnySizeInEitherLanguage) {
    // Three phones and a landscape window, where the portrait design stands as high as the window.
    const std::pair<float, float> sizes[] = {{480, 720}, {640, 960}, {1080, 1920}, {900, 600}};
    const char* languages[] = {"en", "ru"};
    for (const char* language : languages) {
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
            // launch() overwrites the app pointer, so the run of the previous size has to be ended
            // first.
            if (app) shutDown();
            launch("127.0.0.1:1", language, width, height);
            for (int id : {1, 3, 4, 5, 6}) {
                SCOPED_TRACE(id);
                openPopup(id);
                // Ids 5 and 6 are both looked up under names of the same mediator class, so the
                // name is what tells the two apart.
                const char* name = id == 1   ? PopupInventoryMenuMediator::NAME()
                                   : id == 3 ? PopupRatingMenuMediator::NAME()
                                   : id == 4 ? PopupSettingsMenuMediator::NAME()
                                   : id == 5 ? PopupLeaveMatchMediator::NAME()
                                             : PopupLeaveMatchMediator::kSkipTutorialName;
                // Looking the mediator up by name also proves that the id opened the expected
                // popup; a null here ends the test before its content is used.
                Mediator* popup = mediator(name);
                ASSERT_NE(popup, nullptr);
                if (id == 3) {
                    // A full board with a long name and the player's own row, and the empty state once.
                    engine::Array* rows = engine::Array::create();
                    for (int place = 1; place <= 12; ++place) {
                        UserTopRatingData* row = UserTopRatingData::create();
                        // Places run from 997 to 11964, so the board holds numbers of three, four
                        // and five digits.
                        row->setPlace(place * 997);
                        row->setLevel(-1);
                        row->setRating(99999);
                        UserData* user = UserData::create();
                        user->setName(place == 1 ? "ЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩ" : "Player " + std::to_string(place));
                        // Carrying the profile's own object id is what makes the second row the
                        // player's; the others get an empty id.
                        user->setObjectId(place == 2 ? profile()->getUserData()->getObjectId() : "");
                        row->setUserData(user);
                        rows->addObject(row);
                    }
                    // Sent before another frame runs, so this array needs no retain, unlike the
                    // one in the next test, which has to live through frames.
                    Facade::getInstance()->sendNotification("set_rating_data", rows);
                }
                frames(2);
                engine::Node* window = find(popup->getContent(), "windowBack");
                ASSERT_NE(window, nullptr);
                const Box frame = worldBox(window);
                const engine::Size screen = engine::Director::getInstance()->getVisibleSize();
                // The window gets half a unit of tolerance against the screen edges. The labels
                // below get none against the window.
                EXPECT_GE(frame.left, -0.5f);
                EXPECT_LE(frame.right, screen.width + 0.5f);
                EXPECT_GE(frame.bottom, -0.5f);
                EXPECT_LE(frame.top, screen.height + 0.5f);
                // The pattern visits named nodes at any depth. Returning false continues the walk,
                // so every return in this callback means "go on to the next node", also for the
                // skipped ones.
                popup->getContent()->enumerateChildren("//.+", [&](engine::Node* node) {
                    auto* label = dynamic_cast<engine::ui::Text*>(node);
                    // A label's own flag says nothing about a hidden parent, so the ancestors are
                    // asked as well. Empty or hidden labels cannot be cut off.
                    if (!label || label->getString().empty() || !label->isVisible() ||
                        !label->isAncestorsVisible())
                        return false;
                    // Labels inside the scrolled list are clipped by the list on purpose.
                    for (engine::Node* up = label->getParent(); up; up = up->getParent())
                        if (up->getName() == "list") return false;
                    const Box text = textBox(label);
                    EXPECT_GE(text.left, frame.left) << label->getName() << ": " << label->getString();
                    EXPECT_LE(text.right, frame.right) << label->getName() << ": " << label->getString();
                    EXPECT_GE(text.bottom, frame.bottom) << label->getName();
                    EXPECT_LE(text.top, frame.top) << label->getName();
                    // Only a label with a maximum width may wrap. One without it has to stay on a
                    // single line, even where two lines would still fit the window.
                    if (label->getMaxWidth() <= 0.0f)
                        EXPECT_EQ(label->getLineCount(), 1u) << label->getName() << ": " << label->getString();
                    return false;
                });
                // Close this popup and let a second of game time pass, so that it does not stand
                // in the tree when the next id is opened.
                Facade::getInstance()->sendNotification("close_all_popup_menu");
                frames(60);
            }
        }
    }
}

// Covers what the test above skips: labels inside the scrolled lists. Each is measured against its
// own row panel instead of the window, since a row may be scrolled out of view and still be laid
// out correctly.
TEST_F(PopupFit, RowsKeepTheirTextsInsideTheRow) {
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        if (app) shutDown();
        launch("127.0.0.1:1", language);
        openPopup(3);
        engine::Array* rows = engine::Array::create();
        // The three medals, a plain badge, and the widest place, rating and name (the player's own row).
        for (int place : {1, 2, 3, 4, 99999}) {
            UserTopRatingData* row = UserTopRatingData::create();
            row->setPlace(place);
            row->setLevel(-1);
            row->setRating(999999);
            UserData* user = UserData::create();
            user->setName("ЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩ");
            row->setUserData(user);
            rows->addObject(row);
        }
        rows->retain();  // kept across the frames that open the popups
        int places = 0;
        for (const int id : {3, 1}) {
            openPopup(id);
            // The rows go out only after the rating popup has been opened, so that it is there to
            // receive them.
            if (id == 3) Facade::getInstance()->sendNotification("set_rating_data", rows);
            Mediator* popup =
                mediator(id == 3 ? PopupRatingMenuMediator::NAME() : PopupInventoryMenuMediator::NAME());
            ASSERT_NE(popup, nullptr) << id;
            engine::Node* list = find(popup->getContent(), "list");
            ASSERT_NE(list, nullptr);
            list->enumerateChildren("//.+", [&](engine::Node* node) {
                auto* label = dynamic_cast<engine::ui::Text*>(node);
                if (!label || label->getString().empty() || !label->isVisible()) return false;
                // Climb to the nearest ancestor named "panelBack", which is the row the label
                // belongs to. A label with no such ancestor is not part of a row and is skipped.
                engine::Node* panel = label->getParent();
                while (panel && panel->getName() != "panelBack") panel = panel->getParent();
                if (!panel) return false;
                const Box text = textBox(label);
                const Box row = worldBox(panel);
                EXPECT_GE(text.left, row.left - 0.5f) << label->getName() << ": " << label->getString();
                EXPECT_LE(text.right, row.right + 0.5f) << label->getName() << ": " << label->getString();
                EXPECT_EQ(label->getLineCount(), 1u) << label->getName();
                // The place stands beside its badge or medal and before the name, over neither.
                if (label->getName() == "placePlayer" && ++places)
                    for (engine::Node* other : panel->getChildren()) {
                        // The ++places in the condition above is never zero, so it filters
                        // nothing; it counts the place labels that were really compared, for the
                        // check at the end.
                        const std::string& part = other->getName();
                        // rfind with position 0 can match only at the start, so this is a prefix
                        // test: "lvl" followed by anything passes. Other children of the panel may
                        // overlap the place.
                        if (!other->isVisible() || (part.rfind("lvl", 0) != 0 && part != "namePlayer")) continue;
                        auto* name = dynamic_cast<engine::ui::Text*>(other);
                        // A name can spill out of its content box, so it is measured by its text;
                        // a badge or medal by its content rectangle.
                        const Box box = name ? textBox(name) : worldBox(other);
                        // The place may stand on either side, with up to half a unit of overlap. A
                        // place ending at 40 passes beside a badge starting at 39.6, since 40 <=
                        // 40.1, but fails beside one starting at 39.
                        EXPECT_TRUE(text.right <= box.left + 0.5f || text.left >= box.right - 0.5f)
                            << label->getString() << " lies over " << part;
                    }
                return false;
            });
        }
        rows->release();
        // With no rows in the list the callback would compare nothing and the test would pass.
        // Five rows were sent, and at least four place labels must have been seen.
        EXPECT_GE(places, 4) << "the board's rows were not checked";
    }
}

}  // namespace
