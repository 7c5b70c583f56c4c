#pragma once

// One point of the drawn rope's chain, moved by Verlet steps. Positions are in rope units (world metres ×
// 100). Main thread only.
class VPoint {
public:
    VPoint() = default;
    virtual ~VPoint() = default;

    // Puts the point at rest at (x, y): current and old position both.
    void setPos(float x, float y);
    // One Verlet step: the new position is 2 × current − old; the old position becomes the current one.
    void update();
    // Subtracts dt × the chain's gravity from the current position.
    void applyGravity(float dt);

    // The gravity shared by every chain, rope units per step per second: (0, 9.8).
    static float gravityX();
    static float gravityY();

    float x = 0.0f;
    float y = 0.0f;
    float oldX = 0.0f;
    float oldY = 0.0f;
};
