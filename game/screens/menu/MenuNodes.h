#pragma once

#include <string>

#include "engine/scene/Node.h"
#include "game/util/Utils.h"

// Node look-ups shared by the menu screens. All results are borrowed.
namespace menu_nodes {

// The first node named `name` anywhere under `root` (a recursive "//" search), or null.
inline engine::Node* find(engine::Node* root, const std::string& name) {
    return Utils::findNode(root, name);
}

// The direct child `name` of `parent`, or null.
inline engine::Node* child(engine::Node* parent, const std::string& name) {
    return parent ? parent->getChildByName(name) : nullptr;
}

// Shows or hides `node` when it exists.
inline void show(engine::Node* node, bool visible) {
    if (node) node->setVisible(visible);
}

}  // namespace menu_nodes
