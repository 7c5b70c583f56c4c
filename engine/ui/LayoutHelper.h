#pragma once

namespace engine {
class Node;
}

namespace engine::ui {

// The widget layout pass. Main thread only.
class LayoutHelper {
public:
    // Fits every widget below `root` that has layout parameters to its parent's content size, parents
    // before children, so nested layouts follow their resized containers. Sizes first (percent, then
    // stretch), then positions (margins, then percent positions), measured on the widget's scaled content
    // rectangle. List views are arranged after their items are laid out.
    static void doLayout(Node* root);
};

}  // namespace engine::ui
