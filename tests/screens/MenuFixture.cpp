/*
 * Runs the whole game without a server inside a scratch directory, so that tests can drive its
 * screens as a player would. SetUp launches the app and starts the main scene; a test then shapes
 * the profile with rebuildMenu, sends touches with tap, lets game time pass with frames and reads
 * the outcome from the menu's nodes or from the notes the taker recorded. The singletons and the
 * static _currentLevel outlive a fixture object, so TearDown has to reset them before the next
 * SetUp.
 */
#include "MenuFixture.h"

#include <cstdlib>

#include "engine/app/Director.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventTouch.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/core/Command.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/level/PanZoomLayer.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/menu/LoadingScreenMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "protocol/UserData.h"

namespace {

// Stands in for the popup command: nothing opens.
class NoPopup : public Command {
public:
    void execute(Notification*) override {}
};

}  // namespace

// Flattens a notification to one string that tests can compare: an Integer body of 4 on
// run_popup_menu gives "run_popup_menu:4", and a Dictionary whose level is 0 gives
// "go_to_match:0". Any other body leaves the bare name, as does a Dictionary without a level,
// which therefore can't be mistaken for level 0.
void NoteTaker::handleNotification(Notification* n) {
    std::string note = n->getName();
    if (auto* value = dynamic_cast<engine::Integer*>(n->getBody())) {
        note += ":" + std::to_string(value->getValue());
    } else if (auto* body = dynamic_cast<engine::Dictionary*>(n->getBody())) {
        if (body->get<engine::Integer>("level")) note += ":" + std::to_string(body->intForKey("level"));
    }
    notes.push_back(note);
}

void MenuFixture::SetUp() {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/pendula-menu-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = std::string(pattern) + "/";
    engine::FileUtils::getInstance()->setWritablePath(dir);
    engine::FileUtils::getInstance()->setSearchPaths({});
    engine::AudioEngine::setInstance(std::make_unique<engine::NullAudioEngine>());
    // Nothing listens on port 1: the login fails quietly and the screens stay offline.
    ASSERT_TRUE(AppServiceWrapper::setServerOverride("127.0.0.1:1"));
    // Set before the launch, so a test that wants another screen size changes frameSize and then
    // runs TearDown and SetUp again.
    engine::Director::getInstance()->setFrameSize(frameSize);
    MainMenuMediator::_currentLevel = -1;
    app = std::make_unique<GameApp>(PENDULA_PACKAGE_DIR);
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    Facade* f = Facade::getInstance();
    dynamic_cast<SettingsProxy*>(f->retrieveProxy(SettingsProxy::NAME()))->getSettings()->setTutorialSeen(true);
    f->sendNotification("run_main_scene");
    // Popup requests still reach the taker below, so a test can check what a button asked for
    // without a popup covering the menu.
    f->registerCommand(new NoPopup(), "run_popup_menu");
    taker = new NoteTaker({"run_popup_menu", "update_rating_data", "go_to_match", "close_all_popup_menu",
                           "open_main_menu", "run_level_scene", "1101", "open_match", "login_user",
                           "play_sound", "play_game"});
    f->registerMediator(taker);
    frames(60);
}

void MenuFixture::TearDown() {
    Facade::destroyInstance();
    app.reset();
    AppServiceWrapper::destroyInstance();
    AppServiceWrapper::setServerOverride("");
    engine::Director::getInstance()->end();
    engine::AudioEngine::setInstance(nullptr);
    MainMenuMediator::_currentLevel = -1;
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The profile is filled in before the notification, so the new menu is built from it. Levels
// missing from rings keep the count of an earlier call, and _currentLevel is left alone, so the
// selection carries over unless the test sets it to -1 first.
void MenuFixture::rebuildMenu(int rating, const std::vector<std::pair<int, int>>& rings, int money) {
    user()->setRating(rating);
    user()->setMoney(money);
    for (const auto& [level, count] : rings) user()->setRings(level, count);
    Facade::getInstance()->sendNotification("run_main_menu");
}

// Each step is a fixed 1/60 s of game time however long it really takes: frames(90) is 1.5 s.
// Network answers come in real time, so waiting for them needs more than frames.
void MenuFixture::frames(int count) {
    for (int i = 0; i < count; ++i) engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
}

// Began and Ended go out at the same point with no frame between them, so the touch can't pass for
// a drag. A null node fails the test but returns only from here; the caller carries on.
void MenuFixture::tap(engine::Node* node) {
    ASSERT_NE(node, nullptr);
    const engine::Size size = node->getContentSize();
    const engine::Vec2 frame = engine::Director::getInstance()->convertToUI(
        node->convertToWorldSpace(engine::Vec2{size.width * 0.5f, size.height * 0.5f}));
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    events->dispatchTouches(engine::EventTouch::EventCode::Began, {0}, {frame});
    events->dispatchTouches(engine::EventTouch::EventCode::Ended, {0}, {frame});
}

// Looked up afresh on each call, so it finds the current menu after a rebuild, and gives null when
// none is registered.
MainMenuMediator* MenuFixture::menu() const {
    return dynamic_cast<MainMenuMediator*>(Facade::getInstance()->retrieveMediator(MainMenuMediator::NAME()));
}

LoadingScreenMediator* MenuFixture::curtain() const {
    return dynamic_cast<LoadingScreenMediator*>(
        Facade::getInstance()->retrieveMediator(LoadingScreenMediator::NAME()));
}

UserDataProxy* MenuFixture::profile() const {
    return dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()));
}

UserData* MenuFixture::user() const {
    return profile()->getUserData();
}

engine::Node* MenuFixture::star(int page, int index) const {
    PanZoomLayer* layer = menu()->getPageLayer(page);
    engine::Node* zodiac = layer ? layer->getChildByName("zodiac") : nullptr;
    return zodiac ? zodiac->getChildByName("star_" + std::to_string(index)) : nullptr;
}

// Compares the frame object itself with the cached one. A missing star also gives false, so false
// alone doesn't prove a star is lit.
bool MenuFixture::isDark(int page, int index) const {
    engine::Node* node = star(page, index);
    auto* sprite = node ? dynamic_cast<engine::Sprite*>(node->getChildByName("star")) : nullptr;
    return sprite && sprite->getSpriteFrame() ==
                         engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("img/star_dark.png");
}

// The line node and the sprite inside it can each be hidden, so both must be visible; a missing
// one counts as not shown.
bool MenuFixture::stickShown(int page, int index) const {
    PanZoomLayer* layer = menu()->getPageLayer(page);
    engine::Node* zodiac = layer ? layer->getChildByName("zodiac") : nullptr;
    engine::Node* line = zodiac ? zodiac->getChildByName("stick_" + std::to_string(index)) : nullptr;
    engine::Node* sprite = line ? line->getChildByName("stick") : nullptr;
    return line && line->isVisible() && sprite && sprite->isVisible();
}
