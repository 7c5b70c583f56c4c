#pragma once

#include <functional>
#include <string>

#include "engine/ui/Widget.h"
#include "game/screens/popups/InventoryRules.h"

// One row of the inventory list ("InventoryRow.csb"): up to three skins, each a picture on its group's
// background with the rating or gold mark, the price or required rating, and the select mark of owned skins.
// Main thread only.
class InventoryRowWidget : public engine::ui::Widget {
public:
    // Called with the slot and its picture (borrowed) when a tappable slot is tapped.
    using TapCallback = std::function<void(const InventoryRules::Slot& slot, engine::Node* picture)>;

    // A new row, autoreleased; null when the row layout cannot be built.
    static InventoryRowWidget* create();

    // Fills the next free slot; false when the row is full or the skin has no picture (the slot stays
    // empty then and is not counted).
    bool pushItem(const InventoryRules::Slot& slot);
    // Rows are never tinted.
    void setColor(const engine::Color3B&) override {}
    // The tap handler of every slot filled after this call.
    void setTapCallback(TapCallback callback) { _onTap = std::move(callback); }
    // Number of slots filled (0 to 3).
    int getFilled() const { return _filled; }
    // The picture / background of slot `index` (1 to 3), borrowed.
    engine::Node* getPicture(int index) const;
    engine::Node* getBackground(int index) const;

protected:
    InventoryRowWidget() = default;
    bool init();

private:
    engine::Node* _panel = nullptr;
    engine::Node* _pictures[3] = {};
    engine::Node* _backgrounds[3] = {};
    int _filled = 0;
    TapCallback _onTap;
};
