/*
 * Searches a node tree by name and fits a node to the visible screen; a null node ends either
 * helper at once.
 */
#include "engine/app/Director.h"
#include "engine/scene/Node.h"
#include "engine/ui/LayoutHelper.h"
#include "game/util/Utils.h"

engine::Node* Utils::findNode(engine::Node* root, const std::string& name) {
    engine::Node* found = nullptr;
    if (!root) return nullptr;
    root->enumerateChildren("//" + name, [&found](engine::Node* node) {
        found = node;
        // Returning true ends the search, so the result is the first match.
        return true;
    });
    return found;
}

void Utils::doLayout(engine::Node* node) {
    if (!node) return;
    engine::Director* director = engine::Director::getInstance();
    node->setContentSize(director->getVisibleSize());
    node->setPosition(director->getVisibleOrigin());
    engine::ui::LayoutHelper::doLayout(node);
}
