/*
 * Small value types for 2D geometry and colours, with most of their arithmetic inline. `Rect`
 * combines a `Vec2` origin with a `Size` and works out its far edges on demand, and
 * `AffineTransform` maps both points and rectangles. The operators return new values, except the
 * compound assignments, which change the vector in place. Equality compares floats exactly, so
 * results reached by different calculations may differ by rounding.
 */
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

// 2D vector in points (or metres in physics code).
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    Vec2 operator-() const { return {-x, -y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    // A divisor of 0 is not caught and gives infinities or NaN.
    Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vec2& o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y); }
    // Saves the square root where lengths are only compared with each other.
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    float dot(const Vec2& o) const { return x * o.x + y * o.y; }
    // Positive when `o` lies counter-clockwise from this vector: (1, 0) with (0, 1) gives 1, and
    // the reverse order gives -1. Parallel vectors give 0.
    float cross(const Vec2& o) const { return x * o.y - y * o.x; }
    // Unit vector in the same direction; the zero vector stays zero.
    Vec2 normalized() const {
        float l = length();
        return l > 0.0f ? Vec2{x / l, y / l} : Vec2{};
    }
    // Angle to the x axis in radians.
    float angle() const { return std::atan2(y, x); }
    // Rotated counter-clockwise by `radians` around the origin.
    Vec2 rotated(float radians) const {
        float c = std::cos(radians), s = std::sin(radians);
        // For example, (1, 0) rotated by kPi / 2 gives about (0, 1).
        return {x * c - y * s, x * s + y * c};
    }
    static constexpr Vec2 zero() { return {0.0f, 0.0f}; }
};

// Lets the factor stand on the left too, as in `2.0f * v`.
inline Vec2 operator*(float s, const Vec2& v) {
    return v * s;
}

// Width and height are stored as given; negative values are not refused.
struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
    Size operator*(float s) const { return {width * s, height * s}; }
};

// Axis-aligned rectangle: origin is the bottom-left corner (y grows upwards).
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    float getMinX() const { return origin.x; }
    // Derived from the origin, so moving the origin moves the whole rectangle: an origin of 10 and
    // a width of 5 end at 15. A negative width would put this edge left of `getMinX`, and
    // `containsPoint` would then hold no point.
    float getMaxX() const { return origin.x + size.width; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    // Edges included.
    bool containsPoint(const Vec2& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    // Negates the four ways of lying apart. Touching edges count as intersecting, in line with
    // `containsPoint`: spans 0..10 and 10..20 on x meet at 10.
    bool intersectsRect(const Rect& r) const {
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    // Smallest rectangle holding both.
    Rect unionWith(const Rect& r) const;
    bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
};

// White unless set otherwise.
struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Color3B& o) const { return !(*this == o); }
    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
};

// Opaque white unless set otherwise; an alpha of 255 is full.
struct Color4B {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color4B& o) const { return !(*this == o); }
};

struct Color4F {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    constexpr Color4F() = default;
    constexpr Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Maps 0..255 onto 0..1, so 255 becomes 1 and 51 becomes 0.2. Explicit, so that bytes do not
    // turn into floats unnoticed.
    explicit Color4F(const Color4B& c) : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}
    bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    // The defaults form the identity, which is why `identity()` can return an empty initializer.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    // With a = d = 2 and tx = 5, the point (1, 1) goes to (7, 2): the translation is added after
    // scaling and is not scaled itself.
    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The transform that applies `this` first, then `outer`.
    AffineTransform then(const AffineTransform& outer) const;
    // The transform that undoes this one, up to rounding. It returns the identity when the
    // determinant is 0, so a caller that must tell the two apart has to check a * d - b * c first.
    AffineTransform inverted() const;
    // Bounding box of `r` after the transform.
    Rect apply(const Rect& r) const;
};

constexpr float kPi = 3.14159265358979323846f;
// 180 degrees give kPi and 90 give about 1.5708; angles beyond a full turn are not wrapped.
inline float degreesToRadians(float deg) {
    return deg * kPi / 180.0f;
}
inline float radiansToDegrees(float rad) {
    return rad * 180.0f / kPi;
}

}  // namespace engine
