// The tour of the main menu: one bubble per tap on the menu's parts in order, the seen flag saved in the
// settings file at the end, the menu usable at once afterwards.
#include <string>
#include <vector>

#include "TutorialFixture.h"
#include "engine/base/Values.h"
#include "engine/scene/Scene.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "game/core/Facade.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/tutorial/TutorialMenuMediator.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"

namespace {

// A stand-in main menu: a layout with every node the tour points at, spread over the screen, and a button.
class FakeMainMenu : public Mediator {
public:
    // The tests look the menu up under this mediator name.
    explicit FakeMainMenu(std::vector<std::string> names) : Mediator("MainMenuMediator"), _names(std::move(names)) {}
    ~FakeMainMenu() override {
        // The content stays null if the mediator was never registered; otherwise this gives back
        // the reference taken in onRegister.
        if (_content) _content->release();
    }
    void onRegister() override {
        std::string children;
        for (size_t i = 0; i < _names.size(); ++i) {
            // Four columns, 160 apart, in rows 300 apart: node 5 lands at x = 80 + 1 * 160 = 240,
            // y = 120 + 1 * 300 = 420. Eleven nodes end at y = 720, still on the screen.
            const int x = 80 + static_cast<int>(i % 4) * 160, y = 120 + static_cast<int>(i / 4) * 300;
            children += std::string(i ? "," : "") + R"({"type": "Widget", "name": ")" + _names[i] +
                        R"(", "size": [60, 40], "anchor": [0.5, 0.5], "position": [)" + std::to_string(x) + ", " +
                        std::to_string(y) + "]}";
        }
        // The button's text starts with a comma, so the layout is valid only with at least one
        // name. The button has to lie under (320, 480), the point tapOn touches, or the tap counts
        // below mean nothing.
        _content = engine::ui::LayoutLoader::createNodeFromText(
            R"({"format": 1, "root": {"type": "Widget", "name": "MainMenu", "size": [640, 960], "children": [)" +
                children + R"(, {"type": "Widget", "name": "button", "size": [100, 100], "position": [270, 430],
                "touchEnabled": true}]}})",
            "FakeMainMenu.csb");
        // This reference keeps the layout alive after onRemove takes it off the scene.
        _content->retain();
        auto* button = dynamic_cast<engine::ui::Widget*>(_content->getChildByName("button"));
        // Counting only the end of a touch makes one tap count once.
        button->addTouchEventListener([this](engine::Ref*, engine::ui::TouchEventType type) {
            if (type == engine::ui::TouchEventType::Ended) ++taps;
        });
        // Relies on the main scene mediator that the fixture's SetUp registers.
        Facade::getInstance()->retrieveMediator("MainSceneMediator")->getContent()->addChild(_content);
    }
    void onRemove() override { _content->removeFromParent(); }
    engine::Node* getContent() override { return _content; }

    int taps = 0;

private:
    std::vector<std::string> _names;
    engine::Node* _content = nullptr;
};

class TutorialMenu : public TutorialFixture {
protected:
    std::vector<std::string> allNodes() const {
        std::vector<std::string> names;
        for (const auto& step : TutorialMenuMediator::steps()) names.push_back(step.node);
        return names;
    }
    FakeMainMenu* openMenu(std::vector<std::string> names) {
        auto* menu = new FakeMainMenu(std::move(names));
        Facade::getInstance()->registerMediator(menu);
        return menu;
    }
    // Null once the tour has removed itself, which the tests use as the sign that it is over.
    TutorialMenuMediator* tour() const {
        return dynamic_cast<TutorialMenuMediator*>(
            Facade::getInstance()->retrieveMediator(TutorialMenuMediator::NAME()));
    }
    // The bubbles in the scene that are not fading away, newest last.
    std::vector<BubbleWidget*> bubbles() const {
        std::vector<BubbleWidget*> out;
        engine::Node* scene = BubbleWidget::getMainScene();
        for (engine::Node* child : scene->getChildren()) {
            auto* bubble = dynamic_cast<BubbleWidget*>(child);
            // Any running action on the body leaves a bubble out, so tests that expect one let 20
            // frames pass first.
            if (bubble && bubble->getBody()->getNumberOfRunningActions() == 0) out.push_back(bubble);
        }
        return out;
    }
    bool storedSeen() const {
        // A second proxy reads the file itself, so the answer is what was saved and not what the
        // registered proxy holds in memory.
        auto* stored = new SettingsProxy();
        stored->load();
        return stored->getSettings()->isTutorialSeen();
    }
    // Taps the middle of the screen, then lets the bubbles' fades run.
    void tapOn() {
        tap({320.0f, 480.0f});
        frames(20);
    }
};

TEST_F(TutorialMenu, OneBubblePerTapInOrderThenTheSeenFlagIsSaved) {
    openMenu(allNodes());
    frames(1);
    Facade::getInstance()->sendNotification("run_menu_tutorial");
    ASSERT_NE(tour(), nullptr);
    EXPECT_EQ(tour()->getContent()->getLocalZOrder(), 100);
    const auto& steps = TutorialMenuMediator::steps();
    // The number is fixed on purpose: a step added to the tour has to be matched here and in the
    // tap count of the restart test.
    ASSERT_EQ(steps.size(), 11u);
    Mediator* menu = Facade::getInstance()->retrieveMediator("MainMenuMediator");
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].node);
        // Gives the first bubble, which no tapOn precedes, time to settle.
        frames(20);
        const std::vector<BubbleWidget*> shown = bubbles();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->getLabel()->getString(), TextUtil::getInstance()->makeText(steps[i].textKey));
        EXPECT_FALSE(shown[0]->getLabel()->getString().empty());
        // The bubble points at the step's node: its point lies on the node's centre line, moved by the offset.
        engine::Node* node = menu->getContent()->getChildByName(steps[i].node);
        // The position is relative to the parent, so the parent converts it to the scene's
        // coordinates.
        const engine::Vec2 centre = node->getParent()->convertToWorldSpace(node->getPosition());
        EXPECT_NEAR(shown[0]->getPositionX(), centre.x + steps[i].offset.x, 0.01f);
        // The bubble may sit above or below its node, hence the absolute value: for a centre at y
        // = 420 and no vertical offset, both 400 and 440 pass.
        EXPECT_NEAR(std::abs(shown[0]->getPositionY() - centre.y - steps[i].offset.y), 20.0f, 0.01f);
        // The flag must not reach the file before the last tap, so a tour broken off halfway still
        // counts as unseen.
        EXPECT_FALSE(storedSeen());
        tapOn();
    }
    EXPECT_EQ(tour(), nullptr);
    EXPECT_TRUE(bubbles().empty());
    EXPECT_TRUE(settings()->getSettings()->isTutorialSeen());
    EXPECT_TRUE(storedSeen());
}

TEST_F(TutorialMenu, TheMenuIsCoveredDuringTheTourAndUsableAtOnceAfterIt) {
    FakeMainMenu* menu = openMenu(allNodes());
    Facade::getInstance()->sendNotification("run_menu_tutorial");
    // One tap fewer than there are steps: ten of eleven, which leaves the last bubble open.
    for (size_t i = 0; i + 1 < TutorialMenuMediator::steps().size(); ++i) tapOn();
    EXPECT_EQ(menu->taps, 0);
    ASSERT_NE(tour(), nullptr);
    tapOn();  // the last bubble: the tour goes
    EXPECT_EQ(tour(), nullptr);
    tapOn();
    // Exactly one: the tap that closed the last bubble must not press the button as well, while
    // the next one must.
    EXPECT_EQ(menu->taps, 1);
}

TEST_F(TutorialMenu, TheBackKeyEndsTheTourAtAnyStep) {
    for (int taps : {0, 4}) {
        SCOPED_TRACE(taps);
        FakeMainMenu* menu = openMenu(allNodes());
        settings()->getSettings()->setTutorialSeen(false);
        Facade::getInstance()->sendNotification("run_menu_tutorial");
        for (int i = 0; i < taps; ++i) tapOn();
        frames(20);
        ASSERT_EQ(bubbles().size(), 1u);
        Facade::getInstance()->sendNotification("key_press", engine::Integer::create(6));
        EXPECT_EQ(tour(), nullptr);
        EXPECT_TRUE(bubbles().empty()) << "the bubble went with the tour";
        EXPECT_TRUE(storedSeen());
        // The menu takes the very next tap.
        tapOn();
        EXPECT_EQ(menu->taps, 1);
        Facade::getInstance()->removeMediator("MainMenuMediator");
    }
}

TEST_F(TutorialMenu, StartedAgainFromTheSettingsItRunsEveryStepAndSavesAgain) {
    openMenu(allNodes());
    // The flag is already set and saved, which must not keep the tour from starting or shorten it.
    settings()->getSettings()->setTutorialSeen(true);
    settings()->save();
    Facade::getInstance()->sendNotification("run_menu_tutorial");
    int taps = 0;
    // The limit of 20 ends the loop should the tour never finish, and the count below then fails
    // instead of the test hanging.
    while (tour() && taps < 20) {
        tapOn();
        ++taps;
    }
    EXPECT_EQ(taps, 11);
    // A file changed meanwhile (here: the flag cleared) is written again at the end.
    EXPECT_TRUE(storedSeen());
}

TEST_F(TutorialMenu, AStepWhoseNodeTheMenuLacksIsPassedOver) {
    std::vector<std::string> names = allNodes();
    names.erase(names.begin() + 1);  // no "goldLabel"
    openMenu(names);
    Facade::getInstance()->sendNotification("run_menu_tutorial");
    frames(20);
    ASSERT_EQ(bubbles().size(), 1u);
    EXPECT_EQ(bubbles()[0]->getLabel()->getString(), TextUtil::getInstance()->makeText("ZRK,tutor,rings"));
    // This tap moves past the missing second step straight to the third, with no empty bubble and
    // no extra tap.
    tapOn();
    ASSERT_EQ(bubbles().size(), 1u);
    EXPECT_EQ(bubbles()[0]->getLabel()->getString(), TextUtil::getInstance()->makeText("ZRK,tutor,name"));
    // The index is already one past the step on show: step 0 was shown, 1 passed over, 2 is
    // showing, so it reads 3.
    EXPECT_EQ(tour()->getEventIndex(), 3u);
}

TEST_F(TutorialMenu, WithoutAMainMenuTheTourEndsUnseen) {
    Facade::getInstance()->sendNotification("run_menu_tutorial");
    // No frame has run yet, so the tour must have ended within the notification itself.
    EXPECT_EQ(tour(), nullptr);
    EXPECT_TRUE(bubbles().empty());
    EXPECT_FALSE(settings()->getSettings()->isTutorialSeen());
    // With nothing shown, the flag stays clear in the file as well as in memory, and the tour can
    // still be given later.
    EXPECT_FALSE(storedSeen());
}

}  // namespace
