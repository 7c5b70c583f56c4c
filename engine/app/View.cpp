/*
 * Creates views already handed to the autorelease pool, so a caller that keeps one must retain it.
 */
#include "engine/app/View.h"

namespace engine {

View* View::create(const std::string& title) {
    View* view = new View(title);
    view->autorelease();
    return view;
}

}  // namespace engine
