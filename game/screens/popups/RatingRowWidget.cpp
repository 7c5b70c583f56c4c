/*
 * Shows one ranked player on a loaded layout: creation builds the node tree once, and filling then
 * writes a record's values into child nodes found by name. A child absent from the layout is
 * skipped. Filling and own-row colouring set different properties, so they may come in either
 * order.
 */
#include "game/screens/popups/RatingRowWidget.h"

#include <string>

#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMetrics.h"
#include "game/util/Utils.h"
#include "protocol/UserData.h"
#include "protocol/UserTopRatingData.h"

namespace {

constexpr const char* kLayout = "RatingRow.csb";

void show(engine::Node* root, const std::string& name, bool visible) {
    if (engine::Node* node = root ? root->getChildByName(name) : nullptr) node->setVisible(visible);
}

engine::ui::Text* label(engine::Node* root, const char* name) {
    return dynamic_cast<engine::ui::Text*>(root ? root->getChildByName(name) : nullptr);
}

// `text` cut at a code point boundary with "…" so that it is at most `width` wide in the label's font.
std::string fitted(engine::ui::Text* text, const std::string& value, float width) {
    auto wide = [text](const std::string& s) {
        return engine::ui::TextMetrics::lineWidth(text->getFontName(), text->getFontSize(), s);
    };
    if (wide(value) <= width) return value;
    std::string cut = value;
    while (!cut.empty()) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut steps back to the lead
        // byte: "Zoë" ends in C3 AB, and both go at once, leaving "Zo". If not even one character
        // fits, the result is the ellipsis alone.
        size_t end = cut.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
        cut.erase(end);
        if (wide(cut + "\u2026") <= width) break;
    }
    return cut + "\u2026";
}

}  // namespace

RatingRowWidget* RatingRowWidget::create() {
    auto* row = new RatingRowWidget();
    row->autorelease();
    return row->init() ? row : nullptr;
}

bool RatingRowWidget::init() {
    engine::Node* layout = engine::ui::LayoutLoader::createNode(kLayout);
    _panel = layout ? layout->getChildByName("panelBack") : nullptr;
    // The panel is a borrowed pointer into the layout, which stays alive as a child of this row.
    // Without a panel, create() returns null.
    if (!_panel) return false;
    addChild(layout);
    if (auto* panel = dynamic_cast<engine::ui::Widget*>(_panel)) {
        panel->setTouchEnabled(false);
        panel->setSwallowTouches(false);
    }
    setContentSize(_panel->getContentSize());
    layout->setContentSize(_panel->getContentSize());
    return true;
}

void RatingRowWidget::setData(UserTopRatingData* record) {
    if (!record) return;
    // Hiding the variants first lets a row be filled again: place 2 shows "back_2", and a refill
    // with place 7 leaves just the plain "back".
    for (const char* part : {"back", "back_1", "back_2", "back_3", "lvl", "lvl_1", "lvl_2", "lvl_3"})
        show(_panel, part, false);
    const int place = record->getPlace();
    const std::string suffix = place >= 1 && place <= 3 ? "_" + std::to_string(place) : "";
    // A negative level stands for the overall board and selects the rating; zero or more selects
    // the time.
    const bool overall = record->getLevel() < 0;
    show(_panel, "back" + suffix, true);
    if (overall) show(_panel, "lvl" + suffix, true);
    if (auto* text = label(_panel, "placePlayer")) text->setString(std::to_string(place) + ".");
    if (auto* text = label(_panel, "namePlayer")) {
        const std::string name = record->getUserData() ? record->getUserData()->getName() : std::string();
        text->setString(fitted(text, name, kNameWidth));
    }
    engine::ui::Text* rating = label(_panel, "ratingPlayer");
    engine::ui::Text* time = label(_panel, "timePlayer");
    if (rating) {
        rating->setString(std::to_string(record->getRating()));
        rating->setVisible(overall);
    }
    if (time) {
        time->setString(Utils::intToTimeMs(record->getTime()));
        time->setVisible(!overall);
    }
}

void RatingRowWidget::setOwn(bool own) {
    if (auto* text = label(_panel, "namePlayer"))
        text->setTextColor(own ? engine::Color4B{140, 255, 160, 255} : engine::Color4B{244, 240, 255, 255});
}
