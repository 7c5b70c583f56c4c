/*
 * Builds one row of the skin list and fills it slot by slot. create() loads the layout and hides
 * all three pictures and backgrounds; each pushItem() then takes the next pair, dresses it for the
 * slot's state and wires its tap. The tap handler is copied at that moment, so it must be set
 * before the first push. Slots are never cleared or reused, so a changed inventory needs new rows.
 */
#include "game/screens/popups/InventoryRowWidget.h"

#include <algorithm>

#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "game/screens/widgets/SpriteButton.h"

namespace {

constexpr const char* kLayout = "InventoryRow.csb";
const engine::Color4B kPriceColor{244, 240, 255, 255};
const engine::Color4B kTooExpensiveColor{255, 120, 110, 255};
// Every picture, a skin or the mystery one, is drawn this many points across.
constexpr float kPictureSize = 90.0f;

engine::SpriteFrame* frame(const std::string& name) {
    return engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
}

// Works on either node kind a layout may use for a picture. An unknown frame name leaves the node
// with the picture it had.
void setFrame(engine::Node* node, const std::string& name) {
    engine::SpriteFrame* picture = frame(name);
    if (!picture) return;
    if (auto* sprite = dynamic_cast<engine::Sprite*>(node))
        sprite->setSpriteFrame(picture);
    else if (auto* image = dynamic_cast<engine::ui::ImageView*>(node))
        image->loadTexture(name);
}

void show(engine::Node* parent, const char* name, bool visible) {
    if (engine::Node* node = parent ? parent->getChildByName(name) : nullptr) node->setVisible(visible);
}

}  // namespace

InventoryRowWidget* InventoryRowWidget::create() {
    auto* row = new InventoryRowWidget();
    // Handed to the autorelease pool before init(), so a row whose layout fails needs no delete
    // here.
    row->autorelease();
    return row->init() ? row : nullptr;
}

bool InventoryRowWidget::init() {
    engine::Node* layout = engine::ui::LayoutLoader::createNode(kLayout);
    _panel = layout ? layout->getChildByName("panelBack") : nullptr;
    if (!_panel) return false;
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        _pictures[i] = _panel->getChildByName("spriteItem_" + n);
        _backgrounds[i] = _panel->getChildByName("back_points_" + n);
        if (!_pictures[i] || !_backgrounds[i]) return false;
        // Hidden until pushItem() claims the slot, so a row with one or two skins shows no empty
        // frames.
        _pictures[i]->setVisible(false);
        _backgrounds[i]->setVisible(false);
    }
    addChild(layout);
    if (auto* panel = dynamic_cast<engine::ui::Widget*>(_panel)) {
        // The panel neither takes nor swallows touches, so they can reach the slot pictures and
        // the list that scrolls the row.
        panel->setTouchEnabled(false);
        panel->setSwallowTouches(false);
    }
    // The row is a bare widget without a size of its own; the list places its items by their
    // content size.
    setContentSize(_panel->getContentSize());
    layout->setContentSize(_panel->getContentSize());
    return true;
}

engine::Node* InventoryRowWidget::getPicture(int index) const {
    // Callers count from 1, as the layout's node names do, while the arrays count from 0.
    return index >= 1 && index <= 3 ? _pictures[index - 1] : nullptr;
}

engine::Node* InventoryRowWidget::getBackground(int index) const {
    return index >= 1 && index <= 3 ? _backgrounds[index - 1] : nullptr;
}

bool InventoryRowWidget::pushItem(const InventoryRules::Slot& slot) {
    if (_filled >= 3) return false;
    const std::string id = std::to_string(slot.id);
    const std::string pictureFrame = "img/skin_" + id + ".png";
    // Checked before anything is changed, so a refused skin leaves the slot hidden and free for
    // the next push. Mystery slots need their own skin's frame too, although they do not show it.
    if (!frame(pictureFrame)) return false;
    engine::Node* picture = _pictures[_filled];
    engine::Node* back = _backgrounds[_filled];
    picture->setVisible(true);
    // From here the picture is found by its skin id, no longer as "spriteItem_N"; the row itself
    // keeps using the stored pointers.
    picture->setName(id);
    setFrame(picture, pictureFrame);
    for (const char* part : {"ring", "gold", "select", "price"}) show(back, part, false);
    const int group = InventoryRules::groupOf(slot.id);
    // Gold groups 1 to 3 use the background of their own number and rating group 0 uses number 4:
    // skin 203 gets back_points2, skin 7 gets back_points4.
    setFrame(back, "img/back_points" + std::to_string(group == 0 ? 4 : group) + ".png");
    auto* price = dynamic_cast<engine::ui::Text*>(back->getChildByName("price"));

    using State = InventoryRules::State;
    bool tappable = true;
    const bool mystery = slot.state == State::ForSale || slot.state == State::TooExpensive;
    if (mystery) setFrame(picture, "img/random.png");
    const engine::Size drawn = picture->getContentSize();
    // Measured after the last frame change, so the scale fits the picture really shown. The longer
    // side sets it: 180 by 120 gives 90 / 180 = 0.5, drawn 90 by 60. The size test above avoids a
    // division by zero.
    if (drawn.width > 0 && drawn.height > 0) picture->setScale(kPictureSize / std::max(drawn.width, drawn.height));
    switch (slot.state) {
        case State::Current:
        case State::Owned:
            back->setVisible(slot.state == State::Owned);
            show(back, "select", true);
            break;
        case State::ForSale:
        case State::TooExpensive:
            back->setVisible(true);
            show(back, "gold", true);
            show(back, "price", true);
            if (price) {
                price->setString(std::to_string(slot.price));
                price->setTextColor(slot.state == State::ForSale ? kPriceColor : kTooExpensiveColor);
            }
            break;
        case State::RatingLocked:
            back->setVisible(true);
            show(back, "ring", true);
            show(back, "price", true);
            if (price) {
                // A negative price means the rating table has no entry for this skin: it reads
                // "?+" and takes no tap, while 1200 reads "1200+".
                price->setString((slot.price < 0 ? std::string("?") : std::to_string(slot.price)) + "+");
                price->setTextColor(kPriceColor);
            }
            tappable = slot.price >= 0;  // a tap says the rating it needs
            break;
    }
    SpriteButton button(picture);
    if (tappable && _onTap) {
        // Copied because the caller's slot lives in a list that is gone by the time of a tap.
        const InventoryRules::Slot kept = slot;
        TapCallback onTap = _onTap;
        button.addTouchEventListener(
            [kept, onTap](engine::Ref* sender, engine::ui::TouchEventType type) {
                if (type == engine::ui::TouchEventType::Ended) onTap(kept, dynamic_cast<engine::Node*>(sender));
            },
            false, false);
    } else {
        button.removeAllEventsListeners();
    }
    ++_filled;
    return true;
}
