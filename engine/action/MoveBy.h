#pragma once

#include "engine/action/Action.h"
#include "engine/base/Math.h"

namespace engine {

// Moves the target by a fixed offset from where it was when the action started.
class MoveBy : public ActionInterval {
public:
    // Autoreleased.
    static MoveBy* create(float duration, const Vec2& delta);
    MoveBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveBy(float duration, const Vec2& delta) : ActionInterval(duration), _delta(delta) {}
    Vec2 _start;
    Vec2 _delta;
};

// Moves the target to a position.
class MoveTo : public MoveBy {
public:
    // Autoreleased.
    static MoveTo* create(float duration, const Vec2& position);
    MoveTo* clone() const override;
    void startWithTarget(Node* target) override;

private:
    MoveTo(float duration, const Vec2& position) : MoveBy(duration, Vec2{}), _end(position) {}
    Vec2 _end;
};

}  // namespace engine
