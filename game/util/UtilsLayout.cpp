#include "engine/app/Director.h"
#include "engine/scene/Node.h"
#include "engine/ui/LayoutHelper.h"
#include "game/util/Utils.h"

void Utils::doLayout(engine::Node* node) {
    if (!node) return;
    engine::Director* director = engine::Director::getInstance();
    node->setContentSize(director->getVisibleSize());
    node->setPosition(director->getVisibleOrigin());
    engine::ui::LayoutHelper::doLayout(node);
}
