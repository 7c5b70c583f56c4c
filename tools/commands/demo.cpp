// pendula-tool demo: a headless run of the engine core through its real frame loop.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/action/Actions.h"
#include "engine/app/Director.h"
#include "engine/base/ArgumentCursor.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListenerKeyboard.h"
#include "engine/event/EventListenerTouchOneByOne.h"
#include "engine/event/Touch.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "tools/ToolCommand.h"

namespace {

// Builds a small scene of swinging nodes, steps it through Director::mainLoop and prints what was
// counted along with the average frame time. run reads the options and hands them to runDemo,
// which sets up the director, attaches the scene and the listeners, injects one tap and one back
// key, then times the requested frames. The action and listener callbacks write into one DemoStats
// on runDemo's stack, so the loop must not run again once that function has returned.
const char* const kUsage =
    "usage: pendula-tool demo [--frames N] [--size WIDTHxHEIGHT]\n"
    "\n"
    "Runs the engine headless (null renderer) at the game's design resolution (640 wide, fixed width) on a\n"
    "frame of the given size (default 720x1280): a scene of swinging pendulums driven by actions, a tap\n"
    "injected on the first bob, the back key, and N frames of the real main loop at 1/60 s (default 600).\n"
    "Prints what happened and the average cost of a frame.";

using namespace engine;

constexpr int kPendulums = 12;

// swings goes up once per full cycle, there and back, summed over all pendulums; taps counts
// released touches and backKeys counts presses.
struct DemoStats {
    int taps = 0;
    int backKeys = 0;
    int swings = 0;
};

// A pivot at the top of the screen with a rod and a bob that swings back and forth under actions.
Node* makePendulum(int index, const Size& visible, DemoStats& stats) {
    Node* pivot = Node::create();
    pivot->setName("pivot_" + std::to_string(index));
    // Centres each pivot in its own twelfth of the width: at 640 wide, index 0 sits at about 26.7
    // and index 11 at about 613.3.
    pivot->setPosition(visible.width * (index + 0.5f) / kPendulums, visible.height - 40.0f);
    Node* bob = Node::create();
    bob->setName("bob");
    bob->setContentSize({40, 40});
    bob->setAnchorPoint({0.5f, 0.5f});
    // The hanging length repeats every four pendulums: 200, 220, 240, 260.
    bob->setPosition(0, -200.0f - 20.0f * static_cast<float>(index % 4));
    pivot->addChild(bob);
    // Starting at -30 degrees matches where the sequence below ends, so neither the first swing
    // nor a repeat jumps.
    pivot->setRotation(-30.0f);
    // Half a cycle takes 0.6 s for index 0 and 1.15 s for index 11, so the pendulums drift out of
    // step.
    float half = 0.6f + 0.05f * static_cast<float>(index);
    pivot->runAction(
        RepeatForever::create(Sequence::create(EaseInOut::create(RotateTo::create(half, 30.0f), 2.0f),
                                               EaseInOut::create(RotateTo::create(half, -30.0f), 2.0f),
                                               CallFunc::create([&stats] { ++stats.swings; }))));
    bob->runAction(RepeatForever::create(Sequence::create(FadeTo::create(1.0f, 128), FadeIn::create(1.0f))));
    return pivot;
}

// The frame size and design resolution are set before getVisibleSize is read, because the
// pendulums are laid out from that size.
int runDemo(int frames, const Size& frameSize) {
    Director* director = Director::getInstance();
    director->setFrameSize(frameSize);
    director->setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
    director->setAnimationInterval(1.0f / 60);
    DemoStats stats;

    Scene* scene = Scene::create();
    Layer* layer = Layer::create();
    scene->addChild(layer);
    const Size visible = director->getVisibleSize();
    for (int i = 0; i < kPendulums; ++i) layer->addChild(makePendulum(i, visible, stats), i);
    director->runWithScene(scene);

    Node* firstBob = nullptr;
    // The pattern must keep matching the name given in makePendulum, since the tap test and the
    // final report both use firstBob.
    layer->enumerateChildren("//bob", [&](Node* node) {
        firstBob = node;
        return true;
    });
    auto* tap = EventListenerTouchOneByOne::create();
    tap->setSwallowTouches(true);
    tap->onTouchBegan = [firstBob](Touch* touch, Event*) {
        // In the bob's own space the hit area is a plain rectangle from (0, 0), even though its
        // pivot is rotated.
        Vec2 local = firstBob->convertToNodeSpace(touch->getLocation());
        const Size& size = firstBob->getContentSize();
        return Rect(0, 0, size.width, size.height).containsPoint(local);
    };
    tap->onTouchEnded = [&stats](Touch*, Event*) { ++stats.taps; };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(tap, firstBob);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [&stats](KeyCode key, Event*) {
        if (key == KeyCode::Back) ++stats.backKeys;
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);

    director->mainLoop(1.0f / 60);  // first frame places everything
    // The bob's anchor is its middle, so (0, 0) here is its centre. Both touch events use this
    // point with no frame in between, so the bob cannot swing away from the tap.
    Vec2 onScreen = director->convertToUI(firstBob->convertToWorldSpaceAR({0, 0}));
    director->getEventDispatcher()->dispatchTouches(EventTouch::EventCode::Began, {0}, {onScreen});
    director->getEventDispatcher()->dispatchTouches(EventTouch::EventCode::Ended, {0}, {onScreen});
    director->getEventDispatcher()->dispatchKey(KeyCode::Back, true);
    director->getEventDispatcher()->dispatchKey(KeyCode::Back, false);

    // The clock starts after the first frame and the injected input, so their cost stays out of
    // the average.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) director->mainLoop(1.0f / 60);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The node count is 12 pivots, 12 bobs, the layer and the scene: 26. The simulated time covers
    // the timed frames, so 600 gives 10.00 s.
    std::printf("demo frames=%d simulated=%.2fs design=%.0fx%.0f nodes=%d\n", frames, frames / 60.0,
                visible.width, visible.height, 2 * kPendulums + 2);
    std::printf("swings=%d taps=%d back_keys=%d\n", stats.swings, stats.taps, stats.backKeys);
    Vec2 bob = firstBob->convertToWorldSpaceAR({0, 0});
    std::printf("first bob at (%.1f, %.1f) opacity=%d rotation=%.1f\n", bob.x, bob.y,
                firstBob->getDisplayedOpacity(), firstBob->getParent()->getRotation());
    std::printf("average frame %.1f us\n", frames > 0 ? seconds * 1e6 / frames : 0.0);
    // Ends after the report, which still reads nodes of the running scene.
    director->end();
    return tool::kExitOk;
}

// Declared early because kCommand needs its address while its body needs kCommand for usage
// errors.
int run(const std::vector<std::string>& args);

const tool::ToolCommand kCommand{"demo", "run the engine headless through its frame loop", kUsage, run};

// Parses a whole decimal number >= 0.
bool parseCount(const std::string& text, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    // The upper bound refuses numbers too large for strtol, which come back as LONG_MAX, and keeps
    // the later cast to int in range.
    return *end == '\0' && out >= 0 && out <= 10000000;
}

int run(const std::vector<std::string>& args) {
    long frames = 600;
    Size frameSize{720, 1280};
    for (engine::ArgumentCursor cursor(args); cursor.next();) {
        const std::string& name = cursor.current();
        std::string value;
        if ((name != "--frames" && name != "--size") || !cursor.value(value))
            return tool::usageError(kCommand, "unknown or incomplete argument '" + name + "'");
        if (name == "--frames") {
            if (!parseCount(value, frames)) return tool::usageError(kCommand, "--frames needs a count >= 0");
            continue;
        }
        size_t x = value.find('x');
        long width = 0, height = 0;
        // "720x1280" splits at the first x into 720 and 1280. parseCount lets zero through for
        // --frames, so zero sizes are refused here.
        if (x == std::string::npos || !parseCount(value.substr(0, x), width) ||
            !parseCount(value.substr(x + 1), height) || width == 0 || height == 0)
            return tool::usageError(kCommand, "--size needs WIDTHxHEIGHT in pixels");
        frameSize = {static_cast<float>(width), static_cast<float>(height)};
    }
    return runDemo(static_cast<int>(frames), frameSize);
}

}  // namespace

PENDULA_TOOL_COMMAND(demo, kCommand);
