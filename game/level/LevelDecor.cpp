/*
 * Adds visual effects to existing nodes, taking glows and swirls from the shared shader helper and
 * animations from layout files. An animation file is read twice, once for its nodes and once for
 * the timeline that moves them.
 */
#include "game/level/LevelDecor.h"

#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ActionTimeline.h"
#include "engine/ui/LayoutLoader.h"
#include "game/effects/ShaderHelper.h"

namespace {
// Every glow of the level world has the same reach and pulse.
constexpr float kGlowRadius = 4.0f;
constexpr float kGlowTime = 0.9f;
}  // namespace

void LevelDecor::glow(engine::Node* node, const engine::Color4F& color) {
    ShaderHelper::getInstance()->glowSprite(node, color, kGlowRadius, kGlowTime);
}

engine::Node* LevelDecor::blackHole(float direction) {
    return ShaderHelper::getInstance()->createBlackHole(direction);
}

engine::Node* LevelDecor::attachAnimation(engine::Node* sprite, const std::string& file,
                                          const engine::Vec2& position) {
    engine::Node* animation = engine::ui::LayoutLoader::createNode(file);
    // A missing layout leaves `sprite` untouched.
    if (!animation) return nullptr;
    animation->setName("animation");
    animation->setCascadeOpacityEnabled(true);
    animation->setPosition(position);
    sprite->addChild(animation);
    playLooped(animation, file);
    return animation;
}

void LevelDecor::playLooped(engine::Node* node, const std::string& file) {
    engine::ui::ActionTimeline* timeline = engine::ui::LayoutLoader::createTimeline(file);
    // Without a timeline the node keeps whatever it was running.
    if (!timeline) return;
    timeline->clearFrameEndCallFuncs();
    // Stopping earlier actions first keeps an older timeline from running beside the new one.
    node->stopAllActions();
    node->runAction(timeline);
    timeline->gotoFrameAndPlay(0, true);
}
