#include "game/screens/level/LevelScreen.h"

#include "engine/app/Director.h"
#include "engine/scene/Node.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/screens/widgets/TouchJoystick.h"

void closeLevelScreen(engine::Node*& content, GameLayer* layer, Input& input) {
    TouchJoystick::stopListening(content);
    if (layer) layer->clear();
    input.reset();
    if (content) {
        content->removeFromParentAndCleanup(true);
        content->release();
        content = nullptr;
    }
    // The level, its world and its screen were the largest things held; what they leave free goes back to
    // the system, so the next match does not grow the game by dirtying other free pages.
    engine::Director::getInstance()->releaseFreeMemoryAfterFrame();
}
