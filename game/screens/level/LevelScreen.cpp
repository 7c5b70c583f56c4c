#include "game/screens/level/LevelScreen.h"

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
}
