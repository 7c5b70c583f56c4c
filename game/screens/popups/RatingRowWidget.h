#pragma once

#include "engine/ui/Widget.h"

class UserTopRatingData;

// One leaderboard row ("RatingRow.csb"): place, name, and the rating (overall board) or the finish time
// (level board), on a gold, silver, bronze or plain background by place. Main thread only.
class RatingRowWidget : public engine::ui::Widget {
public:
    // The widest a name may be drawn, in points; longer names end in "…".
    static constexpr float kNameWidth = 270.0f;

    // A new row, autoreleased; null when the row layout cannot be built.
    static RatingRowWidget* create();

    // Fills the row from `record` (borrowed; null leaves the row as it is).
    void setData(UserTopRatingData* record);
    // Marks the row as the asking player's own (a brighter name).
    void setOwn(bool own);

protected:
    RatingRowWidget() = default;
    bool init();

private:
    engine::Node* _panel = nullptr;
};
