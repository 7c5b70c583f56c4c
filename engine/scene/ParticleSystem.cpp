/*
 * Simulates a pool of short-lived particles on the CPU and draws them as textured quads in one
 * triangles command. Entering the scene schedules update, which emits what is due, then ages,
 * moves or drops the particles; draw turns the survivors into vertices. Both depend on the
 * coordinate space chosen by positionType: emissionPoint stores positions in it and draw maps them
 * back into the node. setConfig keeps the pool within the limit that the emission arithmetic and
 * the 16-bit indices rely on.
 */
#include "engine/scene/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Renderer.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/Texture2D.h"

namespace engine {

namespace {

// One draw call indexes at most 65536 vertices: four per particle.
constexpr int kMaxParticles = 16383;

// Keeps each channel within 0 to 1, so that draw can scale it by 255 into a uint8_t.
Color4F clampColor(const Color4F& c) {
    return {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
            std::clamp(c.a, 0.0f, 1.0f)};
}

}  // namespace

ParticleSystem::ParticleSystem() {
    setAnchorPoint({0.5f, 0.5f});
}

ParticleSystem::~ParticleSystem() {
    if (_frame) _frame->release();
}

ParticleSystem* ParticleSystem::create() {
    auto* system = new ParticleSystem();
    system->autorelease();
    return system;
}

// Can be called while particles are alive: they keep the velocities and rates fixed at their
// emission, while gravity is read anew each frame. A smaller total drops particles from the end of
// the pool at once, because update subtracts the pool size from the total in unsigned arithmetic
// and would wrap if it were larger.
void ParticleSystem::setConfig(const Config& config) {
    _config = config;
    _config.totalParticles = std::clamp(_config.totalParticles, 0, kMaxParticles);
    if (_config.life < 0.0f) _config.life = 0.0f;
    if (_particles.size() > static_cast<size_t>(_config.totalParticles))
        _particles.resize(_config.totalParticles);
}

void ParticleSystem::setSpriteFrame(SpriteFrame* frame) {
    assignRetained(_frame, frame);
}

void ParticleSystem::resetSystem() {
    _active = true;
    _elapsed = 0.0f;
    _emitCounter = 0.0f;
    _particles.clear();
}

// Ends emission only; live particles keep moving until their time runs out, whereas resetSystem
// removes them immediately.
void ParticleSystem::stopSystem() {
    _active = false;
    _emitCounter = 0.0f;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
    if (!_autoStart && _elapsed == 0.0f && _particles.empty()) _active = false;
}

// Uniform around mid: 10 with a variance of 2 gives 8 to 12. A zero variance returns mid without
// advancing the generator.
float ParticleSystem::random(float mid, float var) {
    if (var == 0.0f) return mid;
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    return mid + var * dist(_rng);
}

// Free particles stay put in the world when the node moves, Relative ones follow the parent and
// Grouped ones follow the node. A change here needs the matching change in draw.
Vec2 ParticleSystem::emissionPoint() const {
    switch (_config.positionType) {
        case PositionType::Free:
            return convertToWorldSpaceAR(Vec2());
        case PositionType::Relative:
            return getPosition();
        case PositionType::Grouped:
            break;
    }
    return getAnchorPointInPoints();
}

void ParticleSystem::emit() {
    Particle p;
    p.start = emissionPoint();
    p.position = p.start + Vec2(random(0, _config.posVar.x), random(0, _config.posVar.y));
    p.timeToLive = std::max(0.0f, random(_config.life, _config.lifeVar));
    float angle = degreesToRadians(random(_config.angle, _config.angleVar));
    p.velocity = Vec2(std::cos(angle), std::sin(angle)) * random(_config.speed, _config.speedVar);
    p.radialAccel = random(_config.radialAccel, _config.radialAccelVar);
    p.tangentialAccel = random(_config.tangentialAccel, _config.tangentialAccelVar);
    auto pick = [this](const Color4F& mid, const Color4F& var) {
        return clampColor(
            {random(mid.r, var.r), random(mid.g, var.g), random(mid.b, var.b), random(mid.a, var.a)});
    };
    Color4F start = pick(_config.startColor, _config.startColorVar);
    Color4F end = pick(_config.endColor, _config.endColorVar);
    // A zero lifetime would divide by zero in the rates below; such a particle is dropped in the
    // same update that emits it.
    float life = p.timeToLive > 0.0f ? p.timeToLive : 1.0f;
    p.color = start;
    p.deltaColor = {(end.r - start.r) / life, (end.g - start.g) / life, (end.b - start.b) / life,
                    (end.a - start.a) / life};
    p.size = std::max(0.0f, random(_config.startSize, _config.startSizeVar));
    // A negative end size means the particle keeps its starting size, so deltaSize becomes zero.
    float endSize =
        _config.endSize < 0.0f ? p.size : std::max(0.0f, random(_config.endSize, _config.endSizeVar));
    p.deltaSize = (endSize - p.size) / life;
    p.rotation = random(_config.startSpin, _config.startSpinVar);
    p.deltaRotation = (random(_config.endSpin, _config.endSpinVar) - p.rotation) / life;
    _particles.push_back(p);
}

void ParticleSystem::update(float dt) {
    if (dt <= 0.0f) return;
    if (_active) {
        // Without an explicit rate, the pool is spread over one lifetime: 100 particles living 2
        // seconds give 50 per second.
        float rate = _config.emissionRate > 0.0f ? _config.emissionRate
                     : _config.life > 0.0f       ? _config.totalParticles / _config.life
                                                 : 0.0f;
        if (rate > 0.0f) {
            // Emit what fell due, never more than the pool holds (a huge rate must not spin here).
            _emitCounter += dt * rate;
            size_t room = static_cast<size_t>(_config.totalParticles) - _particles.size();
            float due = std::floor(_emitCounter);
            size_t count = due >= static_cast<float>(room) ? room : static_cast<size_t>(due);
            // The fraction carries over to the next frame: 1.5 due emits one and keeps 0.5. Once
            // the pool fills, the backlog is discarded, so that it cannot burst out when room
            // appears.
            _emitCounter = count < room ? _emitCounter - due : 0.0f;
            for (size_t i = 0; i < count; ++i) emit();
        }
        _elapsed += dt;
        // A negative duration emits until stopSystem is called.
        if (_config.duration >= 0.0f && _elapsed > _config.duration) stopSystem();
    }
    for (size_t i = 0; i < _particles.size();) {
        Particle& p = _particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0.0f) {
            // The last particle fills the gap, which avoids shifting the rest but changes their
            // order. The index stays where it is because the moved particle has not been updated
            // yet.
            _particles[i] = _particles.back();
            _particles.pop_back();
            continue;
        }
        Vec2 radial = (p.position - p.start).normalized();
        // The radial direction turned a quarter counterclockwise.
        Vec2 tangential(-radial.y, radial.x);
        p.velocity += (radial * p.radialAccel + tangential * p.tangentialAccel + _config.gravity) * dt;
        p.position += p.velocity * dt;
        p.color = clampColor({p.color.r + p.deltaColor.r * dt, p.color.g + p.deltaColor.g * dt,
                              p.color.b + p.deltaColor.b * dt, p.color.a + p.deltaColor.a * dt});
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }
}

void ParticleSystem::draw(Renderer& renderer, const AffineTransform& transform) {
    if (!_frame || _particles.empty() || getDisplayedOpacity() == 0) return;
    Texture2D* texture = _frame->getTexture();
    // Particle positions are in the world, the parent or this node; bring them into this node.
    AffineTransform toNode = AffineTransform::identity();
    if (_config.positionType == PositionType::Free)
        toNode = getWorldToNodeTransform();
    else if (_config.positionType == PositionType::Relative)
        toNode = getParentToNodeTransform();
    float opacity = getDisplayedOpacity() / 255.0f;
    _vertices.resize(_particles.size() * 4);
    _indices.resize(_particles.size() * 6);
    for (size_t i = 0; i < _particles.size(); ++i) {
        const Particle& p = _particles[i];
        Vec2 center = toNode.apply(p.position);
        float half = p.size * 0.5f;
        float r = degreesToRadians(-p.rotation);
        AffineTransform local{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), center.x, center.y};
        // Shifting by half the size first makes the quad turn about its centre; the node's own
        // transform comes last. The angle is negated above because spin is clockwise in degrees.
        local = AffineTransform{1, 0, 0, 1, -half, -half}.then(local).then(transform);
        Color4B color(static_cast<uint8_t>(p.color.r * 255), static_cast<uint8_t>(p.color.g * 255),
                      static_cast<uint8_t>(p.color.b * 255), static_cast<uint8_t>(p.color.a * 255 * opacity));
        makeQuad(&_vertices[i * 4], *texture, _frame->getRectInPixels(), Size(p.size, p.size), local, color,
                 false, false);
        uint16_t base = static_cast<uint16_t>(i * 4);
        // Two triangles share the edge between corners 1 and 2; the third particle, with base 8,
        // gives 8, 9, 10 and 10, 9, 11.
        const uint16_t quad[6] = {base,
                                  static_cast<uint16_t>(base + 1),
                                  static_cast<uint16_t>(base + 2),
                                  static_cast<uint16_t>(base + 2),
                                  static_cast<uint16_t>(base + 1),
                                  static_cast<uint16_t>(base + 3)};
        std::copy(quad, quad + 6, &_indices[i * 6]);
    }
    TrianglesCommand command;
    command.node = this;
    command.texture = texture;
    // The command points into this node's own buffers, which the next draw overwrites and may
    // reallocate.
    command.vertices = _vertices.data();
    command.vertexCount = _vertices.size();
    command.indices = _indices.data();
    command.indexCount = _indices.size();
    command.blend = _config.additive ? BlendMode::Additive : BlendMode::Alpha;
    command.globalZOrder = getGlobalZOrder();
    renderer.drawTriangles(command);
}

}  // namespace engine
