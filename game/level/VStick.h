#pragma once

class VPoint;

// A fixed-length link between two points of the drawn rope's chain. Main thread only.
class VStick {
public:
    // Links `a` and `b` (borrowed; they must outlive the stick) at their current distance.
    VStick(VPoint* a, VPoint* b);
    virtual ~VStick() = default;

    // Moves both ends half the error each, back to the rest length. Coincident ends are left alone.
    void contract();

    VPoint* getPointA() const { return _pointA; }
    VPoint* getPointB() const { return _pointB; }
    float getRestLength() const { return _restLength; }

private:
    VPoint* _pointA;
    VPoint* _pointB;
    float _restLength;
};
