/*
 * Builds a bubble from its layout, places it by a point in the main scene and turns it towards the
 * middle of the screen. The create functions run init first, then convert the world point to scene
 * coordinates, position the bubble and attach it. init records the layout's own anchor and
 * positions once, and setPosition works from those, so moving a bubble or changing its text again
 * does not add up shifts. A tap fades the body and then removes the whole bubble.
 */
#include "game/screens/widgets/BubbleWidget.h"

#include "engine/action/CallFunc.h"
#include "engine/action/FadeTo.h"
#include "engine/action/Sequence.h"
#include "engine/app/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutHelper.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/core/Mediator.h"
#include "game/util/Utils.h"

using engine::Node;
using engine::Vec2;

namespace {

constexpr float kFadeTime = 0.2f;
// Text padding inside the body.
constexpr float kPadding = 20.0f;
// "Covers everything": the tap catcher's size.
constexpr float kEverywhere = 2147483648.0f;

// The first node of that name decides: if it is not a T the result is null, even when a later one
// would fit.
template <typename T>
T* findPart(Node* root, const char* name) {
    T* found = nullptr;
    root->enumerateChildren(std::string("//") + name, [&](Node* node) {
        found = dynamic_cast<T*>(node);
        return true;
    });
    return found;
}

}  // namespace

Node* BubbleWidget::getMainScene() {
    if (Mediator* mainScene = Facade::getInstance()->retrieveMediator("MainSceneMediator")) {
        if (Node* content = mainScene->getContent()) {
            Node* root = content;
            while (root->getParent()) root = root->getParent();
            return root;
        }
    }
    return engine::Director::getInstance()->getRunningScene();
}

bool BubbleWidget::init(const std::string& text) {
    Node* layout = engine::ui::LayoutLoader::createNode("Bubble.csb");
    if (!layout) return false;
    addChild(layout);
    _body = findPart<engine::ui::ImageView>(layout, "imageBack");
    _label = findPart<engine::ui::Text>(layout, "labelText");
    _arrow = findPart<engine::Sprite>(layout, "spriteArrow");
    auto* back = findPart<engine::ui::Widget>(layout, "panelBack");
    if (!_body || !_label || !_arrow || !back) return false;
    // Read before doLayout and setText can move or resize the parts, since setPosition mirrors
    // from these values.
    _defaultAnchor = _body->getAnchorPoint();
    _bodyPosition = _body->getPosition();
    _arrowPosition = _arrow->getPosition();

    // The huge panel catches taps far outside the bubble. It does not swallow them, so the tap
    // that dismisses a bubble can also reach what lies beneath, such as the tour's panel.
    back->setContentSize({kEverywhere, kEverywhere});
    back->setSwallowTouches(false);
    back->setTouchEnabled(true);
    back->addTouchEventListener([this](engine::Ref*, engine::ui::TouchEventType type) {
        if (type != engine::ui::TouchEventType::Ended) return;
        // Stops a fade-in still running or, on a second tap, the earlier fade-out together with
        // its pending removal, so one fade at a time drives the opacity.
        _body->stopAllActions();
        _body->runAction(engine::Sequence::create(
            {engine::FadeOut::create(kFadeTime), engine::CallFunc::create([this] { removeFromParent(); })}));
    });

    Utils::doLayout(layout);
    _body->setOpacity(0);
    _body->runAction(engine::FadeIn::create(kFadeTime));
    setText(text);
    return true;
}

BubbleWidget* BubbleWidget::create(const Vec2& worldPosition, const std::string& text) {
    Node* scene = getMainScene();
    if (!scene) return nullptr;
    auto* bubble = new BubbleWidget();
    // Given to the autorelease pool before init, so that a failed init can return null without
    // leaking the bubble.
    bubble->autorelease();
    if (!bubble->init(text)) return nullptr;
    bubble->setPosition(scene->convertToNodeSpace(worldPosition));
    scene->addChild(bubble);
    return bubble;
}

namespace {

// The centre of `anchor` in world space, and its height there.
Vec2 worldCentre(Node* anchor, float& height) {
    float w = anchor->getContentSize().width * anchor->getScaleX();
    height = anchor->getContentSize().height * anchor->getScaleY();
    Vec2 a = anchor->getAnchorPoint();
    // The position marks the anchor point, not the centre: with anchor x 0, position x 100 and a
    // scaled width of 40, the centre is at 120.
    Vec2 centre(anchor->getPositionX() + (0.5f - a.x) * w, anchor->getPositionY() + (0.5f - a.y) * height);
    return anchor->getParent() ? anchor->getParent()->convertToWorldSpace(centre) : centre;
}

}  // namespace

BubbleWidget* BubbleWidget::create(Node* anchor, const std::string& text, const Vec2& offset) {
    Node* scene = getMainScene();
    if (!scene || !anchor) return nullptr;
    auto* bubble = new BubbleWidget();
    bubble->autorelease();
    if (!bubble->init(text)) return nullptr;
    float h = 0.0f;
    // The offset is added before the half is chosen, so it can change the edge. With a visible
    // height of 800 and h 60, a centre at 100 gives 130 and one at 700 gives 670.
    Vec2 world = worldCentre(anchor, h) + offset;
    // On the node's top edge in the lower half of the screen, on its bottom edge in the upper half.
    world.y +=
        world.y < engine::Director::getInstance()->getVisibleSize().height * 0.5f ? h * 0.5f : -h * 0.5f;
    bubble->setPosition(scene->convertToNodeSpace(world));
    scene->addChild(bubble);
    return bubble;
}

BubbleWidget* BubbleWidget::createAbove(Node* anchor, const std::string& text) {
    Node* scene = getMainScene();
    if (!scene || !anchor) return nullptr;
    auto* bubble = new BubbleWidget();
    bubble->autorelease();
    bubble->_above = true;
    if (!bubble->init(text)) return nullptr;
    float h = 0.0f;
    Vec2 world = worldCentre(anchor, h);
    world.y += h * 0.5f;
    bubble->setPosition(scene->convertToNodeSpace(world));
    scene->addChild(bubble);
    return bubble;
}

// A body 300 wide wraps the text at 280, and text 60 high makes the body 80 high. The position is
// then set again because a hanging body and its arrow are placed by the body's height.
void BubbleWidget::setText(const std::string& text) {
    const engine::Size& size = _body->getContentSize();
    _label->setMaxWidth(size.width - kPadding);
    _label->setString(text);
    _body->setContentSize({size.width, _label->getRenderedSize().height + kPadding});
    engine::ui::LayoutHelper::doLayout(_body);
    setPosition(getPosition());
}

void BubbleWidget::setPosition(const Vec2& point) {
    Node::setPosition(point);
    engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    float bodyWidth = _body->getContentSize().width;
    float bodyHeight = _body->getContentSize().height;
    if (point.x < visible.width * 0.5f) {
        // Mirrored: the bubble opens to the right.
        _body->setAnchorPoint({1.0f - _defaultAnchor.x, 0.0f});
        _body->setPositionX(_bodyPosition.x);
        // An arrow at 270 in a body 300 wide moves to 30.
        _arrow->setPositionX(bodyWidth - _arrowPosition.x);
    } else {
        _body->setAnchorPoint(_defaultAnchor);
        _body->setPositionX(_bodyPosition.x);
        _arrow->setPositionX(_arrowPosition.x);
    }
    // When hanging, a body with layout y 30 and height 80 goes to -110, which puts its top edge,
    // for anchor y 0, 30 below the point. An arrow 20 high at y 5 then goes to 95.
    if (_above || point.y < visible.height * 0.5f) {
        _body->setPositionY(_bodyPosition.y);
        _arrow->setFlippedY(false);
        _arrow->setPositionY(_arrowPosition.y);
    } else {
        // Hanging below the point, the arrow pointing up at it.
        _body->setPositionY(-(_bodyPosition.y + bodyHeight));
        _arrow->setFlippedY(true);
        _arrow->setPositionY(bodyHeight + _arrow->getContentSize().height - _arrowPosition.y);
    }
}
