/*
 * Checks a SpriteButton wrapped around an ImageView by sending it synthetic touches and reading
 * back what they cause. A touch goes from the test through the director's event dispatcher to the
 * button, which calls the installed lambdas and sends a "play_sound" notification that a recording
 * command picks up. The tests then compare the collected phases, sounds and disabled taps with the
 * colour, tag and shader program of the node. Touches have an effect on the button once a listener
 * is installed, so a test calls install or addTouchEventListener before it taps. The facade and
 * the director are shared by the whole process, which is why each test tears both down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/base/Values.h"
#include "engine/event/EventListenerTouchOneByOne.h"
#include "engine/event/EventTouch.h"
#include "engine/scene/ProgramCache.h"
#include "engine/scene/ProgramState.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "game/core/Command.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/screens/widgets/SpriteButton.h"

using namespace engine;
using engine::ui::TouchEventType;
using Phase = EventTouch::EventCode;

namespace {

// Records the effect names sent with "play_sound".
class SoundRecorder : public Command {
public:
    // Holds a reference to the fixture's vector, so the vector must outlive the registration of
    // this command.
    explicit SoundRecorder(std::vector<std::string>& played) : _played(played) {}
    void execute(Notification* n) override {
        // A null body or one of another type gives null here and is recorded as "?", so an odd
        // notification still shows up in the comparison.
        auto* name = dynamic_cast<engine::String*>(n->getBody());
        _played.push_back(name ? name->getString() : "?");
    }

private:
    std::vector<std::string>& _played;
};

class SpriteButtonTest : public UiFixture {
protected:
    void SetUp() override {
        // The base has to run first: it creates the scene that the picture is added to below.
        UiFixture::SetUp();
        auto* recorder = new SoundRecorder(sounds);
        Facade::getInstance()->registerCommand(recorder, "play_sound");
        // A 120 × 88 picture centred at (320, 480): x 260..380, y 436..524.
        image = ui::ImageView::create("img/button_green.png");
        image->setPosition(320, 480);
        // Not white, so that a button restoring the colour it had can be told from one that resets
        // it to white.
        image->setColor(Color3B(250, 240, 230));
        label = ui::Text::create("Play");
        // setTitleText finds its text by this child name.
        label->setName("label");
        image->addChild(label);
        scene->addChild(image);
        button = SpriteButton(image);
    }
    void TearDown() override {
        // The facade goes while the fixture is still alive, because the registered recorder refers
        // to its sounds vector. Left in place, it would carry a dangling reference into the next
        // test.
        Facade::destroyInstance();
        UiFixture::TearDown();
    }

    // Installs a listener that appends each reported phase to phases and counts taps on the
    // disabled button apart from them, so a test can tell the two paths from each other.
    void install(bool swallow, bool margin) {
        button.addTouchEventListener(
            [this](Ref* sender, TouchEventType type) {
                // The sender is the wrapped node, not the SpriteButton around it.
                EXPECT_EQ(sender, image);
                phases.push_back(type);
            },
            swallow, margin, [this] { ++disabledTaps; });
    }

    // Sends no Moved between the two phases, so a tap that counts yields exactly Began and Ended.
    void tap(const Vec2& at, int id = 0) {
        touch(Phase::Began, at, id);
        touch(Phase::Ended, at, id);
    }

    ui::ImageView* image = nullptr;
    ui::Text* label = nullptr;
    SpriteButton button;
    std::vector<TouchEventType> phases;
    std::vector<std::string> sounds;
    int disabledTaps = 0;
};

// The press colour replaces the node's own colour and is not multiplied with it: 200/255 of (250,
// 240, 230) would be about (196, 188, 180), which the tests would reject.
const Color3B kPressed(200, 200, 200);
// Must stay equal to the colour given to the picture in SetUp.
const Color3B kRest(250, 240, 230);

TEST_F(SpriteButtonTest, PressShowsThePressColourAndReleaseInsideClicks) {
    install(true, false);
    EXPECT_TRUE(button.isEnabled());  // a fresh node's tag is the invalid tag, not 0
    touch(Phase::Began, {300, 470});
    EXPECT_EQ(image->getColor(), kPressed);
    touch(Phase::Moved, {305, 470});
    EXPECT_EQ(image->getColor(), kPressed);
    touch(Phase::Ended, {305, 470});
    EXPECT_EQ(image->getColor(), kRest);
    // The whole list is compared, so a repeated or additional phase fails as well as a missing
    // one.
    EXPECT_EQ(phases, (std::vector<TouchEventType>{TouchEventType::Began, TouchEventType::Moved,
                                                   TouchEventType::Ended}));
    EXPECT_EQ(sounds, (std::vector<std::string>{"ui_click"}));
}

TEST_F(SpriteButtonTest, ReleaseOutsideCancelsWithoutSound) {
    install(true, false);
    touch(Phase::Began, {300, 470});
    // 600 is far beyond the right edge at 380.
    touch(Phase::Moved, {600, 470});
    EXPECT_EQ(image->getColor(), kRest);  // the finger left: the press look goes
    touch(Phase::Ended, {600, 470});
    EXPECT_EQ(phases.back(), TouchEventType::Cancelled);
    EXPECT_TRUE(sounds.empty());
    // Coming back before the release does not press it again: still cancelled.
    phases.clear();
    touch(Phase::Began, {300, 470});
    touch(Phase::Moved, {600, 470});
    touch(Phase::Moved, {300, 470});
    touch(Phase::Ended, {300, 470});
    EXPECT_EQ(phases.back(), TouchEventType::Cancelled);
    // The list of sounds is not cleared between the two presses, so this covers both of them.
    EXPECT_TRUE(sounds.empty());
}

// One tap at x = 380 + dx. A negative dx lies inside the picture.
struct MarginCase {
    bool margin;
    float dx;  // beside the right edge (x = 380)
    bool counts;
};

// Uses WithParamInterface because the button fixture already derives from ::testing::Test.
// TestWithParam would bring that base in a second time.
class SpriteButtonMarginTest : public SpriteButtonTest, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(SpriteButtonMarginTest, TheMarginWidensTheHitAreaByFifty) {
    const MarginCase& c = GetParam();
    install(true, c.margin);
    // The height is the picture's centre, so the horizontal distance alone decides the hit.
    tap({380 + c.dx, 480});
    if (c.counts) {
        EXPECT_EQ(phases, (std::vector<TouchEventType>{TouchEventType::Began, TouchEventType::Ended}));
    } else {
        // A touch outside is refused at Began, so not even a Cancelled is reported.
        EXPECT_TRUE(phases.empty());
    }
}

// Without the margin the limit is 380: 379 hits and 390 misses. With it the limit moves to 430:
// 420 hits, 430 hits because the edge itself belongs to the area, and 440 misses.
INSTANTIATE_TEST_SUITE_P(Cases, SpriteButtonMarginTest,
                         ::testing::Values(MarginCase{false, -1, true}, MarginCase{false, 10, false},
                                           MarginCase{true, 40, true}, MarginCase{true, 50, true},
                                           MarginCase{true, 60, false}));

TEST_F(SpriteButtonTest, DisabledButtonTakesTheTouchButOnlyReportsTheDisabledTap) {
    // Something behind the button that would take the touch if it passed.
    Node* behind = Node::create();
    // The negative order places it behind the picture, which was added with the default order.
    scene->addChild(behind, -1);
    int behindTouches = 0;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch*, Event*) {
        // The listener makes no position check, so it counts a touch anywhere on the screen that
        // the button lets through.
        ++behindTouches;
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, behind);

    install(true, false);
    button.setEnabled(false);
    // The enabled state is kept in the node's tag, 0 for disabled and 1 for enabled. Other code
    // must therefore not use the tag of a button node for its own numbers.
    EXPECT_EQ(image->getTag(), 0);
    EXPECT_FALSE(button.isEnabled());
    touch(Phase::Began, {300, 470});
    EXPECT_EQ(image->getColor(), kRest);
    touch(Phase::Ended, {300, 470});
    EXPECT_TRUE(phases.empty());
    // One count for the pair of Began and Ended, not one for each phase.
    EXPECT_EQ(disabledTaps, 1);
    // A disabled button still swallows, so a tap on it cannot reach something underneath by
    // accident.
    EXPECT_EQ(behindTouches, 0);
    EXPECT_TRUE(sounds.empty());
    // The disabled look is grey, on the picture and its label.
    EXPECT_EQ(image->getProgramState()->getProgram(),
              ProgramCache::getInstance()->getProgram(ProgramCache::kPositionTextureColorGrey));
    EXPECT_TRUE(label->isGray());

    button.setEnabled(true);
    EXPECT_EQ(image->getTag(), 1);
    EXPECT_FALSE(label->isGray());
    tap({300, 470});
    EXPECT_EQ(phases.back(), TouchEventType::Ended);
    // Outside the button the touch goes to what is behind.
    tap({100, 100});
    EXPECT_EQ(behindTouches, 1);
}

TEST_F(SpriteButtonTest, PressSlidingInANonSwallowingListTurnsIntoADrag) {
    install(false, false);
    // The three points, y 470, 485 and 495, lie inside the picture's 436..524. The press is
    // therefore lost through the distance moved, not by leaving the button.
    touch(Phase::Began, {300, 470});
    touch(Phase::Moved, {300, 485});  // 15: still a press
    EXPECT_EQ(image->getColor(), kPressed);
    touch(Phase::Moved, {300, 495});  // 25 from the start: a drag
    EXPECT_EQ(image->getColor(), kRest);
    touch(Phase::Ended, {300, 495});
    EXPECT_EQ(phases.back(), TouchEventType::Cancelled);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(SpriteButtonTest, SwallowingButtonKeepsItsPressWhileSliding) {
    install(true, false);
    touch(Phase::Began, {300, 450});
    // Slides 50 units, twice the distance that ends the press in a non-swallowing button, and
    // stays inside the picture.
    touch(Phase::Moved, {300, 500});
    EXPECT_EQ(image->getColor(), kPressed);
    touch(Phase::Ended, {300, 500});
    EXPECT_EQ(phases.back(), TouchEventType::Ended);
}

TEST_F(SpriteButtonTest, SecondFingerIsIgnored) {
    install(true, false);
    // Finger 1 is refused even though no other finger is down: the id decides, not the order of
    // arrival.
    touch(Phase::Began, {300, 470}, 1);
    EXPECT_EQ(image->getColor(), kRest);
    touch(Phase::Ended, {300, 470}, 1);
    EXPECT_TRUE(phases.empty());
    // The first finger still works while a second one is down.
    touch(Phase::Began, {100, 100}, 1);
    tap({300, 470}, 0);
    EXPECT_EQ(phases, (std::vector<TouchEventType>{TouchEventType::Began, TouchEventType::Ended}));
}

TEST_F(SpriteButtonTest, HiddenButtonOrHiddenParentRefusesTouches) {
    Node* holder = Node::create();
    scene->addChild(holder);
    // Removing the picture drops the reference its parent held, which could free it. The extra
    // reference keeps it alive until the holder has taken it over.
    image->retain();
    image->removeFromParent();
    holder->addChild(image);
    image->release();
    install(true, false);
    // Just the parent is hidden; the picture's own visible flag stays set.
    holder->setVisible(false);
    tap({300, 470});
    EXPECT_TRUE(phases.empty());
    holder->setVisible(true);
    tap({300, 470});
    // Began and Ended of the second tap. The refused tap left nothing behind.
    EXPECT_EQ(phases.size(), 2u);
}

TEST_F(SpriteButtonTest, InstallingAgainReplacesTheBehaviour) {
    install(true, false);
    int second = 0;
    // Adds one for Ended and zero for the other phases. If the listeners were stacked instead of
    // replaced, phases would fill up too.
    button.addTouchEventListener([&](Ref*, TouchEventType type) { second += type == TouchEventType::Ended; },
                                 true, false);
    tap({300, 470});
    EXPECT_TRUE(phases.empty());
    EXPECT_EQ(second, 1);
    button.removeAllEventsListeners();
    tap({300, 470});
    EXPECT_EQ(second, 1);
}

TEST_F(SpriteButtonTest, GreyReachesEveryDescendantAndTitleTextTheLabel) {
    Sprite* icon = Sprite::createWithSpriteFrameName("img/gold.png");
    icon->setName("icon");
    // The icon is a grandchild of the picture, so the checks below fail if the grey stops at the
    // direct children.
    label->addChild(icon);
    ProgramCache* cache = ProgramCache::getInstance();
    button.setGray(true);
    EXPECT_TRUE(label->isGray());
    // A sprite shows its grey through the shader program it uses, while a text answers through
    // isGray.
    EXPECT_EQ(icon->getProgramState()->getProgram(),
              cache->getProgram(ProgramCache::kPositionTextureColorGrey));
    button.setGray(false);
    EXPECT_FALSE(label->isGray());
    EXPECT_EQ(icon->getProgramState()->getProgram(), cache->getProgram(ProgramCache::kPositionTextureColor));
    EXPECT_EQ(image->getProgramState()->getProgram(), cache->getProgram(ProgramCache::kPositionTextureColor));

    button.setTitleText("Go");
    EXPECT_EQ(label->getString(), "Go");
    SpriteButton(icon).setTitleText("ignored");  // no "label" child: nothing happens
}

TEST_F(SpriteButtonTest, TextLabelsWorkAsButtons) {
    ui::Text* text = ui::Text::create("Name", ui::Text::kDefaultFont, 30);
    text->setPosition(100, 800);
    scene->addChild(text);
    int ended = 0;
    // The SpriteButton is a temporary that is gone after this statement, yet the tap below still
    // works. The behaviour lives with the node, and a new wrapper around the same node can go on
    // from there.
    SpriteButton(text).addTouchEventListener(
        [&](Ref*, TouchEventType type) { ended += type == TouchEventType::Ended; }, true, false);
    tap({100, 800});
    EXPECT_EQ(ended, 1);
    SpriteButton(text).setGray(true);
    EXPECT_TRUE(text->isGray());
}

}  // namespace
