#pragma once

#include <vector>

#include "engine/ui/ScrollView.h"

namespace engine::ui {

// A scroll view that lines its items up, top to bottom (vertical) or left to right (horizontal), with a
// margin between items, and aligns them across by its gravity. The inner container is as long as the
// items together (at least the view). Layout happens when asked (`forceDoLayout`, `doLayout`) or before
// the next draw after a change. Items are widgets held by the inner container. Main thread only.
class ListView : public ScrollView {
public:
    // Cross-axis alignment: Left/Right/CenterHorizontal for vertical lists, Top/Bottom/CenterVertical for
    // horizontal ones.
    enum class Gravity { Left, Right, CenterHorizontal, Top, Bottom, CenterVertical };

    // An empty vertical list. Autoreleased.
    static ListView* create();
    ~ListView() override;

    // Appends `item` (retained by the inner container); constant work.
    void pushBackCustomItem(Widget* item);
    // Inserts `item` before position `index` (at the end when beyond).
    void insertCustomItem(Widget* item, size_t index);
    void removeItem(size_t index);
    void removeLastItem();
    // Removes every item (with clean-up).
    void removeAllItems();
    // Borrowed. An item taken out of the inner container by other means leaves the list.
    const std::vector<Widget*>& getItems() const;
    // Borrowed; null when out of range.
    Widget* getItem(size_t index) const;
    // The position of `item`, or -1.
    long getIndex(const Widget* item) const;

    void setItemsMargin(float margin);
    float getItemsMargin() const { return _margin; }
    void setGravity(Gravity gravity);
    Gravity getGravity() const { return _gravity; }
    // Vertical or horizontal (Both is treated as vertical).
    void setDirection(ScrollDirection direction);

    // Marks the arrangement stale (it is redone before the next draw or `doLayout`).
    void requestDoLayout() { _dirty = true; }
    // Arranges the items now if anything changed.
    void doLayout();
    // Arranges the items now.
    void forceDoLayout();

    // Moves the container at once so that the point of item `index` at `itemAnchor` (fractions of the item)
    // lands on the point of the view at `viewAnchor` (fractions of the view), as far as the edges allow.
    void jumpToItem(size_t index, const Vec2& viewAnchor, const Vec2& itemAnchor);
    // The same over `seconds` (eased out).
    void scrollToItem(size_t index, const Vec2& viewAnchor, const Vec2& itemAnchor,
                      float seconds = kDefaultScrollTime);

    void setContentSize(const Size& size) override;
    void visit(Renderer& renderer, const AffineTransform& parentTransform, bool parentDirty) override;

protected:
    ListView() = default;

private:
    bool itemTarget(size_t index, const Vec2& viewAnchor, const Vec2& itemAnchor, Vec2& target);
    // Drops items that are no longer children of the inner container.
    void pruneItems() const;

    mutable std::vector<Widget*> _items;  // retained, so an item removed elsewhere never dangles here
    float _margin = 0.0f;
    Gravity _gravity = Gravity::CenterHorizontal;
    mutable bool _dirty = true;
};

}  // namespace engine::ui
