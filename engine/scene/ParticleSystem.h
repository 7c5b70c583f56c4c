#pragma once

#include <random>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/scene/RenderCommands.h"

namespace engine {

class SpriteFrame;

// A particle emitter: emits textured quads at a rate while active, moves them by speed, gravity and radial
// and tangential acceleration, and fades colour and size over each particle's life. It runs its own per-frame
// update while it is part of the running scene. Main thread only.
class ParticleSystem : public Node {
public:
    // Where particles live once emitted.
    enum class PositionType {
        Free,      // in the world: moving the emitter leaves emitted particles behind
        Relative,  // in the emitter's parent
        Grouped,   // in the emitter itself: they move with it
    };

    // The emission parameters (the layout file's particle members). Angles in degrees, 0 = +x, 90 = +y.
    struct Config {
        int totalParticles = 50;
        float duration = -1.0f;     // seconds of emission; -1 forever
        float emissionRate = 0.0f;  // per second; 0: totalParticles / life
        float life = 1.0f, lifeVar = 0.0f;
        float angle = 90.0f, angleVar = 0.0f;
        float speed = 50.0f, speedVar = 0.0f;
        Vec2 gravity;
        Vec2 posVar;
        float radialAccel = 0.0f, radialAccelVar = 0.0f;
        float tangentialAccel = 0.0f, tangentialAccelVar = 0.0f;
        float startSize = 16.0f, startSizeVar = 0.0f;
        float endSize = -1.0f, endSizeVar = 0.0f;  // -1: the start size
        float startSpin = 0.0f, startSpinVar = 0.0f, endSpin = 0.0f, endSpinVar = 0.0f;
        Color4F startColor{1, 1, 1, 1}, startColorVar{0, 0, 0, 0};
        Color4F endColor{1, 1, 1, 0}, endColorVar{0, 0, 0, 0};
        PositionType positionType = PositionType::Free;
        bool additive = true;
    };

    // An active emitter with the default configuration and no picture. Autoreleased.
    static ParticleSystem* create();
    ~ParticleSystem() override;

    // Replaces the parameters; the pool is resized to totalParticles (live particles beyond it are dropped).
    void setConfig(const Config& config);
    const Config& getConfig() const { return _config; }
    // The particles' picture (retained); null draws nothing.
    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return _frame; }

    // Starts (or restarts) emission from time 0; particles alive are removed.
    void resetSystem();
    // Stops emitting; particles alive finish their lives.
    void stopSystem();
    // True while emitting.
    bool isActive() const { return _active; }
    // Particles alive.
    size_t getParticleCount() const { return _particles.size(); }
    // Whether emission begins when the node enters the scene (default true).
    void setAutoStart(bool autoStart) { _autoStart = autoStart; }

    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    ParticleSystem();

private:
    struct Particle {
        Vec2 position;  // in the space of the position type
        Vec2 start;     // emission point in that space (radial acceleration pulls from it)
        Vec2 velocity;
        float radialAccel, tangentialAccel;
        Color4F color, deltaColor;
        float size, deltaSize;
        float rotation, deltaRotation;
        float timeToLive;
    };

    float random(float mid, float var);
    void emit();
    Vec2 emissionPoint() const;

    Config _config;
    SpriteFrame* _frame = nullptr;
    std::vector<Particle> _particles;
    bool _active = true;
    bool _autoStart = true;
    float _elapsed = 0.0f;
    float _emitCounter = 0.0f;
    std::minstd_rand _rng{12345u};
    std::vector<Vertex> _vertices;
    std::vector<uint16_t> _indices;
};

}  // namespace engine
