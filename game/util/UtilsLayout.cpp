/*
 * Finds nodes by name and places nodes on the screen or within a panel.
 */
#include "engine/app/Director.h"
#include "engine/scene/Node.h"
#include "engine/ui/LayoutHelper.h"
#include "game/util/Utils.h"

engine::Node* Utils::findNode(engine::Node* root, const std::string& name) {
    engine::Node* found = nullptr;
    if (!root) return nullptr;
    // The callback returns true to end the walk at the first match, as a further call would
    // overwrite `found`.
    root->enumerateChildren("//" + name, [&found](engine::Node* node) {
        found = node;
        return true;
    });
    return found;
}

void Utils::placeJoystick(engine::Node* joystick, engine::Node* panel, const engine::Vec2& point) {
    constexpr float kSafeX = 100.0f;
    constexpr float kSafeY = 180.0f;
    // Moved first because the centre measured below depends on the new position. Both nodes must
    // be non-null.
    joystick->setPosition(point);
    joystick->setVisible(true);
    const engine::Size size = joystick->getContentSize();
    const engine::Vec2 centre = panel->convertToNodeSpace(
        joystick->convertToWorldSpace(engine::Vec2{size.width * 0.5f, size.height * 0.5f}));
    const engine::Size area = panel->getContentSize();
    // In a panel 800 wide, a centre at x = 750 exceeds 700, so the joystick's x position becomes
    // 700. The two axes are tested separately.
    if (centre.x < kSafeX)
        joystick->setPositionX(kSafeX);
    else if (centre.x > area.width - kSafeX)
        joystick->setPositionX(area.width - kSafeX);
    if (centre.y < kSafeY)
        joystick->setPositionY(kSafeY);
    else if (centre.y > area.height - kSafeY)
        joystick->setPositionY(area.height - kSafeY);
}

void Utils::doLayout(engine::Node* node) {
    if (!node) return;
    engine::Director* director = engine::Director::getInstance();
    node->setContentSize(director->getVisibleSize());
    node->setPosition(director->getVisibleOrigin());
    engine::ui::LayoutHelper::doLayout(node);
}
