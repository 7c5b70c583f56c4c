/*
 * Keeps widgets in row order beside the inner container that parents them, and places them by
 * their bounding boxes. Edits and setters only mark the arrangement stale; one pass redoes it
 * before drawing or before an item's place is needed for scrolling. The container decides
 * membership: apart from appending, the item methods first drop entries whose parent has changed.
 * The list holds its own reference to each entry, so such an entry can still be examined.
 */
#include "engine/ui/ListView.h"

#include <algorithm>

namespace engine::ui {

ListView* ListView::create() {
    auto* list = new ListView();
    list->autorelease();
    list->setTouchEnabled(true);
    return list;
}

ListView::~ListView() {
    for (Widget* item : _items) item->release();
}

void ListView::pruneItems() const {
    auto gone = [this](Widget* item) {
        if (item->getParent() == getInnerContainer()) return false;
        item->release();
        return true;
    };
    // remove_if tests each entry once, so a lost item is released exactly once; the slots left at
    // the end are erased without another release.
    auto end = std::remove_if(_items.begin(), _items.end(), gone);
    if (end == _items.end()) return;
    _items.erase(end, _items.end());
    _dirty = true;
}

const std::vector<Widget*>& ListView::getItems() const {
    pruneItems();
    return _items;
}

void ListView::pushBackCustomItem(Widget* item) {
    // Appending needs no position, so items gone from the container are left for the next read to drop:
    // a list filled row by row costs constant work per row.
    if (!item || item->getParent()) return;
    getInnerContainer()->addChild(item);
    item->retain();
    _items.push_back(item);
    _dirty = true;
}

void ListView::insertCustomItem(Widget* item, size_t index) {
    if (!item || item->getParent()) return;
    // Pruning first makes the index count only items still in the container. With 3 of them, index
    // 9 becomes 3, an append.
    pruneItems();
    index = std::min(index, _items.size());
    // The container is not told the index; the row order lives in _items alone.
    getInnerContainer()->addChild(item);
    item->retain();
    _items.insert(_items.begin() + static_cast<long>(index), item);
    _dirty = true;
}

void ListView::removeItem(size_t index) {
    pruneItems();
    if (index >= _items.size()) return;
    Widget* item = _items[index];
    // The entry goes before removeChild: code run by the removal that reads the list would
    // otherwise prune and release the item, and the release below would be one too many.
    _items.erase(_items.begin() + static_cast<long>(index));
    getInnerContainer()->removeChild(item, true);
    item->release();
    _dirty = true;
}

void ListView::removeLastItem() {
    pruneItems();
    if (!_items.empty()) removeItem(_items.size() - 1);
}

void ListView::removeAllItems() {
    pruneItems();
    std::vector<Widget*> items;
    // Emptied up front for the same reason as in removeItem; the local copy still owns the
    // references.
    items.swap(_items);
    for (Widget* item : items) {
        getInnerContainer()->removeChild(item, true);
        item->release();
    }
    _dirty = true;
}

Widget* ListView::getItem(size_t index) const {
    pruneItems();
    return index < _items.size() ? _items[index] : nullptr;
}

long ListView::getIndex(const Widget* item) const {
    pruneItems();
    auto found = std::find(_items.begin(), _items.end(), item);
    return found == _items.end() ? -1 : static_cast<long>(found - _items.begin());
}

void ListView::setItemsMargin(float margin) {
    _margin = margin;
    _dirty = true;
}

void ListView::setGravity(Gravity gravity) {
    _gravity = gravity;
    _dirty = true;
}

void ListView::setDirection(ScrollDirection direction) {
    ScrollView::setDirection(direction == ScrollDirection::Horizontal ? direction
                                                                      : ScrollDirection::Vertical);
    _dirty = true;
}

void ListView::setContentSize(const Size& size) {
    ScrollView::setContentSize(size);
    _dirty = true;
}

void ListView::doLayout() {
    if (_dirty) forceDoLayout();
}

void ListView::forceDoLayout() {
    pruneItems();
    // Cleared after pruning, which may itself set the flag.
    _dirty = false;
    bool vertical = getDirection() != ScrollDirection::Horizontal;
    float total = 0.0f;
    for (size_t i = 0; i < _items.size(); ++i) {
        Size box = _items[i]->getBoundingBox().size;
        // Margins lie only between items: three of height 40 with margin 10 give 140.
        total += (vertical ? box.height : box.width) + (i > 0 ? _margin : 0.0f);
    }
    const Size& view = getContentSize();
    setInnerContainerSize(vertical ? Size(view.width, total) : Size(total, view.height));
    // Read back because the container may be longer than the total. With 140 points of items in a
    // view 200 high, the cursor starts at 200, the rows get their lower edges at 160, 110 and 60,
    // and the spare room stays at the bottom.
    const Size& inner = getInnerContainerSize();
    float cursor = vertical ? inner.height : 0.0f;
    for (Widget* item : _items) {
        // Place the item's bounding box, then turn that into a position through the anchor.
        Rect box = item->getBoundingBox();
        // Works for any anchor or scale: a 100 by 40 item anchored at its centre has offset (50,
        // 20), so corner (0, 160) becomes position (50, 180).
        Vec2 offset = item->getPosition() - box.origin;  // from the box's corner to the position
        Vec2 corner;
        if (vertical) {
            corner.y = cursor - box.size.height;
            cursor = corner.y - _margin;
            switch (_gravity) {
                case Gravity::Right:
                    corner.x = inner.width - box.size.width;
                    break;
                case Gravity::CenterHorizontal:
                    corner.x = (inner.width - box.size.width) * 0.5f;
                    break;
                default:
                    corner.x = 0.0f;
                    break;
            }
        } else {
            corner.x = cursor;
            cursor += box.size.width + _margin;
            switch (_gravity) {
                case Gravity::Top:
                    corner.y = inner.height - box.size.height;
                    break;
                case Gravity::CenterVertical:
                    corner.y = (inner.height - box.size.height) * 0.5f;
                    break;
                // Gravities meant for the other axis land here too, so a horizontal list left at
                // the initial CenterHorizontal lines its items up along the bottom.
                default:
                    corner.y = 0.0f;
                    break;
            }
        }
        item->setPosition(corner + offset);
    }
}

// Gives the container position that brings the item's point onto the view's point; false, with
// target untouched, when there is no such item. If the view's point is at y 100 and the item's at
// 180 inside the container, target.y is -80. A stale arrangement is redone first, since the item's
// box is read from it.
bool ListView::itemTarget(size_t index, const Vec2& viewAnchor, const Vec2& itemAnchor, Vec2& target) {
    doLayout();
    Widget* item = getItem(index);
    if (!item) return false;
    Rect box = item->getBoundingBox();
    Vec2 itemPoint(box.getMinX() + box.size.width * itemAnchor.x,
                   box.getMinY() + box.size.height * itemAnchor.y);
    const Size& view = getContentSize();
    target = Vec2(view.width * viewAnchor.x, view.height * viewAnchor.y) - itemPoint;
    return true;
}

void ListView::jumpToItem(size_t index, const Vec2& viewAnchor, const Vec2& itemAnchor) {
    Vec2 target;
    if (itemTarget(index, viewAnchor, itemAnchor, target)) jumpTo(target);
}

void ListView::scrollToItem(size_t index, const Vec2& viewAnchor, const Vec2& itemAnchor, float seconds) {
    Vec2 target;
    if (itemTarget(index, viewAnchor, itemAnchor, target)) scrollTo(target, seconds);
}

void ListView::visit(Renderer& renderer, const AffineTransform& parentTransform, bool parentDirty) {
    // Must precede the base visit, so that this frame draws the items at their new positions.
    doLayout();
    ScrollView::visit(renderer, parentTransform, parentDirty);
}

}  // namespace engine::ui
