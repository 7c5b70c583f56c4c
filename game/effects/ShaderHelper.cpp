/*
 * Builds shader programs and attaches them to nodes through program states. The programs in the
 * table are compiled once, when the singleton is first requested, and are afterwards looked up by
 * name in the engine's cache; the glow is built on demand instead. Each effect creates a fresh
 * state, so uniforms set for one node do not change another's. Failures are passed on as null or
 * an empty string, and the effect is then skipped.
 */
#include "game/effects/ShaderHelper.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/ProgramCache.h"
#include "engine/scene/ProgramState.h"
#include "engine/scene/ShaderProgram.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture2D.h"
#include "engine/ui/Widget.h"

using engine::ProgramCache;
using engine::ProgramState;
using engine::ShaderProgram;

namespace {

// One effect program: its cache name and shader files ("" for the engine's built-in vertex shader).
struct ProgramSource {
    const char* name;
    const char* fragmentFile;
    const char* vertexFile;
};

// The glow has no row here because glowSprite builds its own program. The third column must be ""
// rather than null, since buildProgram reads its first character.
const ProgramSource kPrograms[] = {
    {ShaderHelper::kColorSprite, "shaders/color.fsh", ""},
    {ShaderHelper::kColorDynamic, "shaders/color_dynamic.fsh", ""},
    {ShaderHelper::kColorDynamic2, "shaders/color_dynamic2.fsh", ""},
    {ShaderHelper::kHint, "shaders/hint.fsh", ""},
    {ShaderHelper::kFillColor, "shaders/fill_color.fsh", ""},
    {ShaderHelper::kFlip, "shaders/flip.fsh", ""},
    {ShaderHelper::kShockwave, "shaders/shockwave.fsh", ""},
    {ShaderHelper::kBlackHole, "shaders/black_hole.fsh", "shaders/black_hole.vsh"},
};

// A missing file and an empty one look the same to the caller: both are logged and come back as an
// empty string, which buildProgram takes as failure.
std::string readShader(const char* file) {
    std::string source = engine::FileUtils::getInstance()->getStringFromFile(file);
    if (source.empty()) engine::log("shader: %s is missing or empty", file);
    return source;
}

// A program of the built-in vertex shader (or `vertexFile`) and `fragmentFile`; null when it cannot be built.
ShaderProgram* buildProgram(const char* fragmentFile, const char* vertexFile) {
    std::string fragment = readShader(fragmentFile);
    std::string vertex =
        *vertexFile ? readShader(vertexFile) : ProgramCache::positionTextureColorVertexShader();
    // Tested only after both reads, so when both files are missing each one gets its log line.
    if (fragment.empty() || vertex.empty()) return nullptr;
    return ShaderProgram::createWithSources(vertex, fragment);
}

// Sets `state` on the picture `node` draws; false for a node that draws no picture.
bool applyState(engine::Node* node, ProgramState* state) {
    // The casts pick the setter by the node's real type. A null node fails both and gives false.
    if (auto* sprite = dynamic_cast<engine::Sprite*>(node)) {
        sprite->setProgramState(state);
        return true;
    }
    if (auto* widget = dynamic_cast<engine::ui::Widget*>(node)) {
        widget->setProgramState(state);
        return true;
    }
    return false;
}

}  // namespace

// The static's initialiser runs once, so init has finished before the first caller gets the
// pointer, and later calls skip the compiling.
ShaderHelper* ShaderHelper::getInstance() {
    static ShaderHelper* instance = [] {
        auto* helper = new ShaderHelper();
        helper->init();
        return helper;
    }();
    return instance;
}

// A program that fails to build is left out while the loop goes on, so one bad shader does not
// cost the others. Users of the cache must therefore check for null, as createBlackHole does.
void ShaderHelper::init() {
    ProgramCache* cache = ProgramCache::getInstance();
    for (const ProgramSource& source : kPrograms)
        if (ShaderProgram* program = buildProgram(source.fragmentFile, source.vertexFile))
            cache->addProgram(program, source.name);
}

void ShaderHelper::normalSprite(engine::Node* node) {
    if (!node) return;
    ShaderProgram* program = ProgramCache::getInstance()->getProgram(ProgramCache::kPositionTextureColor);
    if (!program) return;
    applyState(node, ProgramState::create(program));
}

void ShaderHelper::glowSprite(engine::Node* node, const engine::Color4F& color, float radius, float time) {
    if (!node) return;
    // Only an exact zero in all four channels removes the effect. A colour such as (1, 0, 0, 0)
    // still takes the glow path despite its zero alpha.
    if (color.r == 0 && color.g == 0 && color.b == 0 && color.a == 0) {
        normalSprite(node);
        return;
    }
    ShaderProgram* program = buildProgram("shaders/glow.fsh", "");
    if (!program) return;
    ProgramState* state = ProgramState::create(program);
    state->setUniformVec4("u_color", color);
    state->setUniformFloat("u_radius", radius);
    // Both time uniforms start from the same value. They are set once here, so a pulse that moves
    // needs further calls with a new time.
    state->setUniformFloat("u_gtime", time);
    state->setUniformFloat("u_ctime", time);
    applyState(node, state);
}

engine::Sprite* ShaderHelper::createBlackHole(float direction) {
    ShaderProgram* program = ProgramCache::getInstance()->getProgram(kBlackHole);
    if (!program) return nullptr;
    engine::SpriteFrame* noise = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(kNoiseFrame);
    if (!noise || !noise->getTexture()) return nullptr;

    // The sprite gets a frame of its own one pixel inside the noise frame; the shared frame stays as it is.
    const engine::Rect& whole = noise->getRectInPixels();
    engine::Rect inner(whole.origin.x + 1, whole.origin.y + 1, whole.size.width - 1, whole.size.height - 1);
    engine::Texture2D* texture = noise->getTexture();
    engine::Sprite* sprite =
        engine::Sprite::createWithSpriteFrame(engine::SpriteFrame::create(texture, inner));
    if (!sprite) return nullptr;

    // The casts matter for the aspect below: with integers, 256 / 512 would give 0 instead of 0.5.
    float w = static_cast<float>(texture->getPixelsWide()), h = static_cast<float>(texture->getPixelsHigh());
    ProgramState* state = ProgramState::create(program);
    // The shader gets the frame's bounds as fractions of the whole texture, because the frame may
    // be just a part of it. An edge at pixel 64 of a 512 pixel wide texture becomes 0.125.
    state->setUniformVec2("u_min", engine::Vec2(inner.getMinX() / w, inner.getMinY() / h));
    state->setUniformVec2("u_max", engine::Vec2(inner.getMaxX() / w, inner.getMaxY() / h));
    state->setUniformFloat("u_aspect", h / w);
    state->setUniformFloat("u_direction", direction);
    sprite->setProgramState(state);
    return sprite;
}
