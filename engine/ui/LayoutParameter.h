#pragma once

#include <optional>

namespace engine::ui {

// How the layout pass fits a widget into its parent's content size (see LayoutHelper). Unset members leave
// that part of the widget alone. Per axis, a margin wins over a percent position, left over right and
// bottom over top; a stretch needs both margins of its axis (a missing one counts as 0).
struct LayoutParameter {
    std::optional<float> percentWidth, percentHeight;  // fractions of the parent's size
    bool stretchWidth = false, stretchHeight = false;  // parent's size less both margins
    std::optional<float> percentX, percentY;           // position as fractions of the parent's size
    std::optional<float> left, right, bottom, top;     // margins to the parent's edges, points

    bool isEmpty() const {
        return !percentWidth && !percentHeight && !stretchWidth && !stretchHeight && !percentX && !percentY &&
               !left && !right && !bottom && !top;
    }
};

}  // namespace engine::ui
