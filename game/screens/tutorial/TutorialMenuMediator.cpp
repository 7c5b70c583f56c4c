/*
 * Runs the main menu tour as a list of closures, each trying to point one speech bubble at a named
 * node of the menu. Registering loads the layout, builds the list and tries the first step; after
 * that a tap ending on the layout's back panel moves the index on. Running off the end stores the
 * seen flag and removes the mediator. The bubbles are added to the main scene, not to the tour's
 * layout, so the two are taken down separately.
 */
#include "game/screens/tutorial/TutorialMenuMediator.h"

#include "engine/base/Values.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widget.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"

namespace {
constexpr const char* kLayout = "Tutorial.csb";
constexpr int kTourZ = 100;
constexpr int kBackKey = 6;
}  // namespace

const std::vector<TutorialMenuMediator::Step>& TutorialMenuMediator::steps() {
    static const std::vector<Step> list = {
        // Left of the middle, so that the bubble opens to the right, clear of the first star it tells about.
        {"ringsBack", "ZRK,tutor,rings", {-10.0f, 20.0f}},
        {"goldLabel", "ZRK,tutor,gold", {0.0f, 0.0f}},
        {"nameLabel", "ZRK,tutor,name", {0.0f, 0.0f}},
        {"lvlLabel", "ZRK,tutor,lvl", {0.0f, 0.0f}},
        {"levelNameLabel", "ZRK,tutor,level_name", {0.0f, 0.0f}},
        {"topButton", "ZRK,tutor,top", {0.0f, 15.0f}},
        // The whole play button, so that the bubble stands above it rather than over it from its icon.
        {"serverButton", "ZRK,tutor,server", {0.0f, 0.0f}},
        {"homeButton", "ZRK,tutor,home", {0.0f, 0.0f}},
        {"inventoryButton", "ZRK,tutor,inventory", {0.0f, 0.0f}},
        {"ratingsButton", "ZRK,tutor,ratings", {0.0f, 0.0f}},
        {"settingsButton", "ZRK,tutor,settings", {0.0f, 0.0f}},
    };
    return list;
}

TutorialMenuMediator::TutorialMenuMediator() : Mediator(NAME()) {}

TutorialMenuMediator::~TutorialMenuMediator() {
    if (_content) _content->release();
    if (_bubble) _bubble->release();
}

std::vector<const char*> TutorialMenuMediator::listNotificationInterests() {
    return {ScreenNotes::kKeyPress};
}

void TutorialMenuMediator::handleNotification(Notification* n) {
    auto* key = dynamic_cast<engine::Integer*>(n->getBody());
    if (n->getName() == std::string(ScreenNotes::kKeyPress) && key && key->getValue() == kBackKey) skip();
}

// The bubble is a child of the main scene, so removing the tour's layout would leave it standing.
// Because _bubble is retained, the pointer is still good when a tap has already taken the bubble
// out of the scene.
void TutorialMenuMediator::skip() {
    if (_bubble) _bubble->removeFromParent();
    finish();
}

void TutorialMenuMediator::onRegister() {
    _content = engine::ui::LayoutLoader::createNode(kLayout);
    if (!_content) _content = engine::Node::create();
    _content->retain();
    _content->setLocalZOrder(kTourZ);
    _panelBack = _content->getChildByName("panelBack");
    if (auto* panel = dynamic_cast<engine::ui::Widget*>(_panelBack)) {
        panel->setTouchEnabled(true);
        panel->addTouchEventListener([this](engine::Ref*, engine::ui::TouchEventType type) {
            if (type == engine::ui::TouchEventType::Ended) nextEvent();
        });
    }
    Utils::doLayout(_content);
    initEvents();
    // Comes last because it can already end the tour: with no main menu, or with none of the nodes
    // found, it removes this mediator.
    nextEvent();
}

void TutorialMenuMediator::onRemove() {
    // The listener captures this, so it is cut first, while the layout that owns the panel is
    // still held.
    if (auto* panel = dynamic_cast<engine::ui::Widget*>(_panelBack)) panel->addTouchEventListener(nullptr);
    _panelBack = nullptr;
    if (_content) {
        _content->removeFromParentAndCleanup(true);
        _content->release();
        _content = nullptr;
    }
}

void TutorialMenuMediator::initEvents() {
    _events.clear();
    _events.push_back([] { return false; });
    // Each closure refers to its step in place, which stays valid because steps() returns a static
    // list. The 11 steps behind the placeholder make 12 entries, of which 1 to 11 are run.
    for (const Step& step : steps()) _events.push_back([this, &step] { return showStep(step); });
    _index = 0;
}

void TutorialMenuMediator::nextEvent() {
    Facade* f = Facade::getInstance();
    // With no main menu there is nothing to point at: the tour ends unseen and comes back with the menu.
    if (!f->retrieveMediator("MainMenuMediator")) {
        f->removeMediator(NAME());
        return;
    }
    // A step whose node the main menu lacks shows nothing: it is passed over, so no tap goes unanswered.
    for (++_index; _index < _events.size(); ++_index) {
        // If entry 2 fails after a tap on bubble 1, the loop goes on to 3; a failure at 11 takes
        // the index to 12 and so to finish().
        if (_events[_index]()) return;
    }
    finish();
}

// Without a settings proxy the tour still ends, with nothing stored. The removal stays last, since
// the facade may drop its reference to this object there.
void TutorialMenuMediator::finish() {
    Facade* f = Facade::getInstance();
    if (auto* settings = dynamic_cast<SettingsProxy*>(f->retrieveProxy(SettingsProxy::NAME()))) {
        if (settings->getSettings()) settings->getSettings()->setTutorialSeen(true);
        settings->save();
    }
    f->removeMediator(NAME());
}

bool TutorialMenuMediator::showStep(const Step& step) {
    Mediator* menu = Facade::getInstance()->retrieveMediator("MainMenuMediator");
    if (!menu) return false;
    return addBubble(menu->getContent(), step.node, TextUtil::getInstance()->makeText(step.textKey), step.offset);
}

bool TutorialMenuMediator::addBubble(engine::Node* container, const std::string& name, const std::string& text,
                                     const engine::Vec2& offset) {
    if (!container) return false;
    BubbleWidget* bubble = nullptr;
    // The search covers all descendants, and returning true stops it at the first match.
    container->enumerateChildren("//" + name, [&](engine::Node* node) {
        bubble = BubbleWidget::create(node, text, offset);
        return true;
    });
    if (bubble) engine::assignRetained(_bubble, static_cast<engine::Node*>(bubble));
    return bubble != nullptr;
}

void TutorialMenuMediator::addContentNode(engine::Node* node) {
    if (_content && node) _content->addChild(node);
}

// A node that is not a direct child of the layout is left where it is.
void TutorialMenuMediator::removeNode(engine::Node* node) {
    if (_content && node && node->getParent() == _content) node->removeFromParentAndCleanup(true);
}
